#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/shell/Process.h"
#include "tests/platform/shell/StandIns.h"

namespace {

// Read in binary, so the NUL bytes that separate recorded arguments survive.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ChildProcess, ArgumentsArriveWholeInTheWorkingFolderAndTheExitCodeComesBack) {
    standin::Bin bin;
    bin.Add("recorder");
    bin.Answer("", 7);
    const auto work = bin.Root() / "work folder";
    std::filesystem::create_directories(work);
    // Blanks, quotes and shell syntax are plain text in an argument vector.
    const std::vector<std::string> args = {"On the upgrade", "it's \"quoted\"", "$(rm -rf x); `y`",
                                           ""};
    // The child inherits this variable. The relative name only resolves to a file inside work if
    // the working folder was applied.
    setenv("STANDIN_ARGV", "argv-here", 1);  // relative: lands in the child's working folder

    shell::ChildProcess child;
    shell::StartOptions options;
    options.workingDir = work.string();
    std::string error;
    ASSERT_TRUE(child.Start("recorder", args, options, &error)) << error;
    EXPECT_GT(child.Pid(), 0);
    int code = -1;
    ASSERT_TRUE(child.WaitForExit(10000, &code));
    EXPECT_EQ(7, code);
    EXPECT_FALSE(child.IsRunning());
    EXPECT_FALSE(child.Terminate()) << "an ended child is never signalled";

    const std::string recorded = ReadFile(work / "argv-here");
    // Each argument is followed by a NUL, so the empty last one shows up as a lone NUL: {"a", ""}
    // gives "a\0\0".
    std::string expected;
    for (const auto& a : args) {
        expected += a + '\0';
    }
    EXPECT_EQ(expected, recorded);
}

TEST(ChildProcess, WatchedByPidUntilItIsEndedThenOnlyThatChildIsSignalled) {
    shell::ChildProcess child;
    ASSERT_TRUE(child.Start("sleep", {"30"}));
    EXPECT_TRUE(child.IsRunning());
    EXPECT_FALSE(child.WaitForExit(50)) << "still running after a short wait";
    // The stop event starts out set, so even an INFINITE wait returns false at once and leaves the
    // child running.
    core::Event stop(true, true);
    EXPECT_FALSE(child.WaitForExit(INFINITE, nullptr, &stop)) << "a set stop event ends the wait";
    EXPECT_TRUE(child.IsRunning());

    ASSERT_TRUE(child.Terminate());
    int code = 0;
    ASSERT_TRUE(child.WaitForExit(10000, &code));
    // A child killed by SIGTERM is reported as 128 plus the signal number, the shell's convention.
    EXPECT_EQ(128 + SIGTERM, code);
    EXPECT_FALSE(child.IsRunning());
}

TEST(ChildProcess, ChildThatEndsOnItsOwnIsSeenToEnd) {
    shell::ChildProcess child;
    ASSERT_TRUE(child.Start("sh", {"-c", "sleep 0.1; exit 3"}));
    int code = -1;
    ASSERT_TRUE(child.WaitForExit(10000, &code));
    EXPECT_EQ(3, code);
    // Asking again gives the same answer without waiting.
    code = -1;
    // A zero timeout after the exit returns the stored code without blocking.
    EXPECT_TRUE(child.WaitForExit(0, &code));
    EXPECT_EQ(3, code);
}

TEST(ChildProcess, StartRefusals) {
    standin::Bin bin;
    struct Case {
        const char* what;
        std::string program;
        std::string workingDir;
    } cases[] = {
        {"no such program", "korvane-no-such-program", ""},
        {"no such path", "/nonexistent/program", ""},
        {"a folder is no program", "/", ""},
        {"no such working folder", "sleep", (bin.Root() / "missing").string()},
    };
    for (const Case& c : cases) {
        shell::ChildProcess child;
        shell::StartOptions options;
        options.workingDir = c.workingDir;
        std::string error;
        EXPECT_FALSE(child.Start(c.program, {"1"}, options, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_FALSE(child.Started()) << c.what;
        EXPECT_FALSE(child.IsRunning()) << c.what;
        EXPECT_FALSE(child.WaitForExit(0)) << c.what;
        EXPECT_FALSE(child.Terminate()) << c.what;
    }
    shell::ChildProcess twice;
    ASSERT_TRUE(twice.Start("sleep", {"30"}));
    // Terminating and waiting afterwards keeps the 30-second sleep from outliving the test.
    EXPECT_FALSE(twice.Start("sleep", {"1"})) << "one object holds one child";
    twice.Terminate();
    EXPECT_TRUE(twice.WaitForExit(10000));
}

// The object is destroyed while sh still runs. The loop then polls /proc for up to ten seconds
// until the pid's entry disappears, which happens only once the child has been reaped.
TEST(ChildProcess, ChildOutliningItsObjectIsReapedInTheBackground) {
    pid_t pid = 0;
    {
        shell::ChildProcess child;
        ASSERT_TRUE(child.Start("sh", {"-c", "sleep 0.2"}));
        pid = child.Pid();
    }
    // Once it has ended, it leaves no zombie: its /proc entry goes away.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string proc = "/proc/" + std::to_string(pid);
    while (std::filesystem::exists(proc) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(std::filesystem::exists(proc));
}

TEST(ChildProcess, OutputGoesWhereTheCallerSays) {
    int fds[2];
    // Both pipe ends are close-on-exec. The child gets the write end through stdoutFd, and the
    // parent closes its own copy so the read loop ends at EOF.
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    shell::ChildProcess child;
    shell::StartOptions options;
    options.stdoutFd = fds[1];
    // With standard input on /dev/null, cat ends at once and adds nothing, so only "out" is read.
    options.quietInput = true;
    ASSERT_TRUE(child.Start("sh", {"-c", "cat; printf 'out'"}, options));
    close(fds[1]);
    std::string out;
    char buf[64];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    EXPECT_TRUE(child.WaitForExit(10000));
    EXPECT_EQ("out", out) << "standard input was empty (/dev/null)";
}

TEST(FindProgram, LooksInPathAndTakesPathsAsTheyAre) {
    standin::Bin bin;
    const auto made = bin.Add("korvane-standin");
    // A bare name is looked up in PATH and yields the full path. A name with a slash is returned
    // as given.
    EXPECT_EQ(made.string(), shell::FindProgram("korvane-standin"));
    EXPECT_EQ(made.string(), shell::FindProgram(made.string()));
    EXPECT_EQ("", shell::FindProgram("korvane-no-such-program"));
    EXPECT_EQ("", shell::FindProgram(""));
    // A file in a PATH folder that is not executable is not found.
    std::ofstream(bin.Root() / "bin" / "not-executable") << "x";
    EXPECT_EQ("", shell::FindProgram("not-executable"));
}

TEST(OpenUrl, ReachesXdgOpenAsOneArgument) {
    standin::Bin bin;
    bin.Add("xdg-open");
    // Blanks, quotes and shell syntax must reach xdg-open as one unchanged argument.
    const std::string url = "https://example.com/a b?x=1&y='2';$(id)";
    ASSERT_TRUE(shell::OpenUrl(url));
    EXPECT_EQ(std::vector<std::string>{url}, bin.Argv());
}

TEST(OpenUrl, Refusals) {
    standin::Bin bin;
    bin.Add("xdg-open");
    for (const std::string& url :
         std::vector<std::string>{"", "--help", "-x", "https://a\nb", "a\tb"}) {
        EXPECT_FALSE(shell::OpenUrl(url)) << url;
    }
    std::filesystem::remove(bin.Root() / "bin" / "xdg-open");
    setenv("PATH", (bin.Root() / "bin").c_str(), 1);  // no xdg-open anywhere
    EXPECT_FALSE(shell::OpenUrl("https://example.com/"));
}

}  // namespace
