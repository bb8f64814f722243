// A program that binds the audio configuration library given as its argument, switches the
// headset's equaliser on with the first preset's gains, says so on its output and runs until its
// input ends (then it ends as a program does, returning from main) or it is killed: the tests of
// what a program leaves behind when it ends either way.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/audio/ConfLib.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    audio::ConfLib& lib = audio::ConfLib::Shared();
    if (lib.StartUp(argv[1]) != audio::StartResult::DevicesChosen) {
        return 1;
    }
    const int gains[10] = {7, 11, 2, -3, -1, 4, 9, 12, 9, 5};
    if (lib.SetInt(audio::AudioDevice::Output, L"Enable_EQ_GFX", 1) != 0) {
        return 1;
    }
    for (int b = 0; b < 10; ++b) {
        const std::wstring name = L"EQ_Slider" + std::to_wstring(b + 1);
        if (lib.SetInt(audio::AudioDevice::Output, name.c_str(), gains[b]) != 0) {
            return 1;
        }
    }
    std::printf("on\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}
