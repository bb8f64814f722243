// The test side of the simulated audio configuration library: loads the build at a path (the
// same loaded object the binding then uses) and resolves its control functions.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/platform/audio/simconflib/SimConfLibControl.h"

namespace simconflib {

class Client {
public:
    explicit Client(const std::string& path)
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            throw std::runtime_error("cannot load " + path);
        }
        Resolve(Reset, "SimConfLib_Reset");
        Resolve(SetDevices, "SimConfLib_SetDevices");
        Resolve(SetInitResult, "SimConfLib_SetInitResult");
        Resolve(SetProperty, "SimConfLib_SetProperty");
        Resolve(RemoveProperty, "SimConfLib_RemoveProperty");
        Resolve(GetPropertyFn, "SimConfLib_GetProperty");
        Resolve(FailProperty, "SimConfLib_FailProperty");
        Resolve(SetRawAnswer, "SimConfLib_SetRawAnswer");
        Resolve(CallCount, "SimConfLib_CallCount");
        Resolve(GetCall, "SimConfLib_GetCall");
        Resolve(ClearCalls, "SimConfLib_ClearCalls");
    }
    // The library stays loaded: the binding keeps using it.
    ~Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    SimConfLib_ResetFn Reset = nullptr;
    SimConfLib_SetDevicesFn SetDevices = nullptr;
    SimConfLib_SetInitResultFn SetInitResult = nullptr;
    SimConfLib_SetPropertyFn SetProperty = nullptr;
    SimConfLib_RemovePropertyFn RemoveProperty = nullptr;
    SimConfLib_GetPropertyFn GetPropertyFn = nullptr;
    SimConfLib_FailPropertyFn FailProperty = nullptr;
    SimConfLib_SetRawAnswerFn SetRawAnswer = nullptr;
    SimConfLib_CallCountFn CallCount = nullptr;
    SimConfLib_GetCallFn GetCall = nullptr;
    SimConfLib_ClearCallsFn ClearCalls = nullptr;

    // The stored text of a property; "<none>" when it has no value.
    std::string Property(int deviceId, const char* name) const {
        char text[256] = {};
        return GetPropertyFn(deviceId, name, text, sizeof text) ? std::string(text) : "<none>";
    }

    std::vector<SimConfLibCall> Calls() const {
        std::vector<SimConfLibCall> out(static_cast<std::size_t>(CallCount()));
        for (std::size_t i = 0; i < out.size(); ++i) {
            GetCall(static_cast<int>(i), &out[i]);
        }
        return out;
    }

    // The PropertyControl calls only, as "R name" / "W name=text".
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const SimConfLibCall& c : Calls()) {
            if (std::string(c.entry) == "PropertyControl") {
                out.push_back(c.set ? std::string("W ") + c.property + "=" + c.text
                                    : std::string("R ") + c.property);
            }
        }
        return out;
    }

private:
    template <typename Fn>
    void Resolve(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (!fn) {
            throw std::runtime_error(std::string("missing ") + name);
        }
    }
    void* handle_;
};

}  // namespace simconflib
