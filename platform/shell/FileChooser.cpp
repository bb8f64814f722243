#include "platform/shell/FileChooser.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/Debug.h"
#include "platform/shell/Process.h"
#include "platform/shell/WindowRaise.h"

namespace shell {

namespace {

using Kind = ChooserAnswer::Kind;

ChooserAnswer Answer(Kind kind, std::string detail, std::string path = {}) {
    ChooserAnswer a;
    a.kind = kind;
    a.path = std::move(path);
    a.detail = std::move(detail);
    return a;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= s.size()) {
            return false;
        }
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// A filter name where zenity and kdialog read '|' as the end of the name.
std::string FilterName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c == '|' || c == '\n') {
            c = '/';
        }
    }
    return out;
}

// The globs of a filter that a command line can carry (they are separated by blanks there).
std::string JoinGlobs(const ChooserFilter& f) {
    std::string out;
    for (const std::string& g : f.globs) {
        if (g.empty() || g.find_first_of(" \t\n|") != std::string::npos) {
            continue;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += g;
    }
    return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    if (name.empty()) {
        return folder;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The X window a parent named "x11:<hex id>" is; 0 for any other name, as a window on Wayland
// itself has (there is no X window to tie the chooser to).
unsigned long XWindowOf(const std::string& parent) {
    constexpr char kPrefix[] = "x11:";
    constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    if (parent.compare(0, kPrefixLength, kPrefix) != 0 || parent.size() == kPrefixLength ||
        parent.size() > kPrefixLength + 8) {
        return 0;
    }
    unsigned long id = 0;
    for (std::size_t i = kPrefixLength; i < parent.size(); ++i) {
        const int digit = HexValue(parent[i]);
        if (digit < 0) {
            return 0;
        }
        id = id * 16 + static_cast<unsigned long>(digit);
    }
    return id;
}

constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
// How often a chooser whose output stays open is checked for having ended (and, until it is a
// dialog of the owner, for its window).
constexpr DWORD kExitCheckMs = 250;
// How long a chooser's window is looked for: one that shows none on the X display by then (a
// chooser on Wayland itself) is left as it is.
constexpr DWORD kWindowLookMs = 30000;

// zenity or kdialog, started for each request with an argument vector; the chosen path is the
// program's standard output. Over an X window the chooser is told that window (--attach), so it
// opens as a dialog of it, modal to it; where the chooser does not take that up (zenity's file
// chooser is one of its own making), its window is made a dialog of the owner here, so the window
// manager keeps it above the owner however the owner is raised.
class ProcessChooser : public IFileChooser {
public:
    enum class Tool { kZenity, kKdialog };
    ProcessChooser(Tool tool, std::string program) : tool_(tool), program_(std::move(program)) {}

    std::string Name() const override { return program_; }

    ChooserAnswer Choose(const ChooserRequest& request, core::Event& cancel) override {
        if (FindProgram(program_).empty()) {
            return Answer(Kind::kUnavailable, program_ + " not found");
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return Answer(Kind::kFailed, "no pipe");
        }
        StartOptions options;
        options.stdoutFd = fds[1];
        options.quietInput = true;
        options.quietErrors = !core::DebugEnabled();
        const unsigned long owner = XWindowOf(request.parentWindow);
        std::unique_ptr<WindowRaiser> keeper;
        if (owner != 0) {
            keeper = std::make_unique<WindowRaiser>();
            keeper->NoteExistingWindows();
        }
        DWORD lookedMs = 0;
        ChildProcess child;
        std::string error;
        const bool started = child.Start(program_, Arguments(request, owner), options, &error);
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            return Answer(Kind::kUnavailable, error);
        }
        // The answer ends with the output's end, or with the chooser's own end: something it
        // started may hold the pipe open after it has gone.
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        std::string out;
        bool closed = false;
        bool tooLong = false;
        bool ended = false;
        core::Event* events[] = {&cancel};
        for (;;) {
            int w = core::WaitFdOrEvents(fds[0], POLLIN, events, 1, kExitCheckMs);
            if (w == 0) {
                closed = true;
                break;
            }
            if (w == core::kWaitTimeout) {
                ended = !child.IsRunning();
                if (keeper && !ended) {
                    lookedMs += kExitCheckMs;
                    const AttachResult a = keeper->AttachProcessWindow(child.Pid(), owner);
                    if (a != AttachResult::kNoWindow || lookedMs >= kWindowLookMs) {
                        keeper.reset();
                    }
                }
            } else if (w != core::kFdReady) {
                break;
            }
            char buf[4096];
            ssize_t n = read(fds[0], buf, sizeof buf);
            while (n > 0 && out.size() <= kMaxAnswerBytes) {
                out.append(buf, static_cast<std::size_t>(n));
                n = read(fds[0], buf, sizeof buf);
            }
            if (out.size() > kMaxAnswerBytes) {
                tooLong = true;
                break;
            }
            if (n == 0 || ended || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                break;
            }
        }
        close(fds[0]);
        int code = -1;
        if (!closed && !tooLong && !child.WaitForExit(INFINITE, &code, &cancel)) {
            closed = true;
        }
        if (closed || tooLong) {
            End(child);
            return closed ? Answer(Kind::kCancelled, "closed by the caller")
                          : Answer(Kind::kFailed, "answer too long");
        }
        if (code == 1) {
            return Answer(Kind::kCancelled, "cancelled");
        }
        if (code != 0) {
            return Answer(Kind::kFailed, program_ + " ended with " + std::to_string(code));
        }
        if (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        if (out.empty()) {
            return Answer(Kind::kCancelled, "no name");
        }
        if (out[0] != '/' || out.find('\0') != std::string::npos) {
            return Answer(Kind::kFailed, "not a local path");
        }
        return Answer(Kind::kChosen, {}, out);
    }

private:
    // Asks the chooser to go, and insists when it does not.
    static void End(ChildProcess& child) {
        child.Terminate(SIGTERM);
        if (!child.WaitForExit(2000)) {
            child.Terminate(SIGKILL);
            child.WaitForExit(INFINITE);
        }
    }

    // owner: the X window the chooser opens over; 0: none.
    std::vector<std::string> Arguments(const ChooserRequest& r, unsigned long owner) const {
        const std::string title = r.title;
        std::vector<std::string> args;
        if (tool_ == Tool::kZenity) {
            args.push_back("--file-selection");
            args.push_back("--title=" + title);
            if (owner != 0) {
                args.push_back("--modal");
                args.push_back("--attach=" + std::to_string(owner));
            }
            if (r.save) {
                args.push_back("--save");
                args.push_back("--confirm-overwrite");
            }
            // zenity opens in the folder of an absolute name; a name ending in '/' is the folder
            // alone. Without one it would open in the program's working folder.
            const bool absoluteFolder = !r.currentFolder.empty() && r.currentFolder[0] == '/';
            if (r.save && !r.currentName.empty()) {
                args.push_back("--filename=" +
                               JoinPath(absoluteFolder ? r.currentFolder : "", r.currentName));
            } else if (absoluteFolder) {
                const std::string& f = r.currentFolder;
                args.push_back("--filename=" + (f.back() == '/' ? f : f + "/"));
            }
            for (const ChooserFilter& f : r.filters) {
                const std::string globs = JoinGlobs(f);
                if (!globs.empty()) {
                    args.push_back("--file-filter=" + FilterName(f.name) + " | " + globs);
                }
            }
            return args;
        }
        std::string start = r.currentFolder;
        if (start.empty()) {
            const char* home = std::getenv("HOME");
            start = home && *home ? home : ".";
        }
        if (r.save && !r.currentName.empty()) {
            start = JoinPath(start, r.currentName);
        } else if (start.back() != '/') {
            start += '/';  // a folder, not a name to propose in the folder above it
        }
        std::string filter;
        for (const ChooserFilter& f : r.filters) {
            const std::string globs = JoinGlobs(f);
            if (globs.empty()) {
                continue;
            }
            if (!filter.empty()) {
                filter += '\n';
            }
            filter += globs + "|" + FilterName(f.name);
        }
        if (owner != 0) {
            args.push_back("--attach");
            args.push_back(std::to_string(owner));
        }
        args.push_back("--title");
        args.push_back(title);
        args.push_back(r.save ? "--getsavefilename" : "--getopenfilename");
        args.push_back(start);
        if (!filter.empty()) {
            args.push_back(filter);
        }
        return args;
    }

    Tool tool_;
    std::string program_;
};

class FirstAvailableChooser : public IFileChooser {
public:
    explicit FirstAvailableChooser(std::vector<std::shared_ptr<IFileChooser>> choosers)
        : choosers_(std::move(choosers)) {}

    std::string Name() const override {
        std::string name;
        for (const auto& c : choosers_) {
            name += name.empty() ? c->Name() : ", " + c->Name();
        }
        return "first of " + name;
    }

    ChooserAnswer Choose(const ChooserRequest& request, core::Event& cancel) override {
        ChooserAnswer last = Answer(Kind::kUnavailable, "no file chooser");
        for (const auto& c : choosers_) {
            if (cancel.IsSet()) {
                return Answer(Kind::kCancelled, "closed by the caller");
            }
            last = c->Choose(request, cancel);
            if (last.kind != Kind::kUnavailable) {
                return last;
            }
            core::DebugPrintf(L"file chooser %s: %s\n", c->Name(), last.detail);
        }
        return last;
    }

private:
    std::vector<std::shared_ptr<IFileChooser>> choosers_;
};

}  // namespace

std::shared_ptr<IFileChooser> MakeZenityChooser(std::string program) {
    return std::make_shared<ProcessChooser>(ProcessChooser::Tool::kZenity, std::move(program));
}

std::shared_ptr<IFileChooser> MakeKdialogChooser(std::string program) {
    return std::make_shared<ProcessChooser>(ProcessChooser::Tool::kKdialog, std::move(program));
}

std::shared_ptr<IFileChooser> MakeFirstAvailableChooser(
    std::vector<std::shared_ptr<IFileChooser>> choosers) {
    return std::make_shared<FirstAvailableChooser>(std::move(choosers));
}

std::string CaseInsensitiveGlob(const std::string& pattern) {
    std::size_t b = pattern.find_first_not_of(" \t");
    std::size_t e = pattern.find_last_not_of(" \t");
    if (b == std::string::npos) {
        return {};
    }
    const std::string p = pattern.substr(b, e - b + 1);
    if (p == "*.*" || p == "*") {
        return "*";
    }
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            out += p.substr(i, 2);
            ++i;
        } else if (c == '[') {
            // A bracket of the pattern's own stays as it is.
            std::size_t close = p.find(']', i + 2);
            if (close == std::string::npos) {
                out += p.substr(i);
                break;
            }
            out += p.substr(i, close - i + 1);
            i = close;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const char lower = static_cast<char>(c | 0x20);
            const char upper = static_cast<char>(lower - 'a' + 'A');
            out += '[';
            out += lower;
            out += upper;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::string PathFromFileUri(const std::string& uri) {
    if (!StartsWithNoCase(uri, "file://")) {
        return {};
    }
    std::size_t slash = uri.find('/', 7);
    if (slash == std::string::npos) {
        return {};
    }
    const std::string host = uri.substr(7, slash - 7);
    if (!host.empty() && !StartsWithNoCase(host, "localhost")) {
        return {};
    }
    if (!host.empty() && host.size() != 9) {
        return {};
    }
    std::string path;
    for (std::size_t i = slash; i < uri.size(); ++i) {
        const char c = uri[i];
        if (c == '#' || c == '?') {
            return {};  // a fragment or query is no part of a local file's name
        }
        if (c == '\0') {
            return {};  // raw or escaped, a zero byte ends no file name
        }
        if (c != '%') {
            path += c;
            continue;
        }
        if (i + 2 >= uri.size()) {
            return {};
        }
        const int hi = HexValue(uri[i + 1]);
        const int lo = HexValue(uri[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
            return {};
        }
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

}  // namespace shell
