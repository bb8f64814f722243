/*
 * Turns the pages' dialog requests into chooser requests, runs the chooser on a worker thread
 * while the calling thread spins a nested modal loop, and maps the answer to a FileDialogResult.
 * The installed chooser, the owner-window calls and the last chosen folder are shared state under
 * one mutex, and each run copies what it needs. Save adds the missing extension and may reopen the
 * chooser several times before it delivers. Only Deliver records a folder, so later choosers open
 * where the last successful choice was.
 */
#include "platform/shell/FileDialog.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/core/Worker.h"
#include "platform/msg/Message.h"

namespace shell {

namespace {

// Guards g_ownerCalls, g_chooser and g_lastFolder, which installers and dialog threads may touch
// at the same time.
std::mutex g_mutex;
OwnerWindowCalls g_ownerCalls;
std::shared_ptr<IFileChooser> g_chooser;
// The folder of the last file chosen in this run; empty: none yet.
std::string g_lastFolder;

// How long a chooser may take to close once the caller has gone; it is left behind after that.
constexpr DWORD kChooserCloseMs = 5000;

// The lock is released before the desktop chooser is built, so probing backends never holds the
// mutex; with nothing installed the chain is rebuilt at each call.
std::shared_ptr<IFileChooser> CurrentChooser() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_chooser) {
            return g_chooser;
        }
    }
    return MakeDesktopFileChooser();
}

// Only spaces and tabs count as blank; an all-blank string gives empty.
std::wstring Trim(const std::wstring& s) {
    const std::size_t b = s.find_first_not_of(L" \t");
    if (b == std::wstring::npos) {
        return {};
    }
    const std::size_t e = s.find_last_not_of(L" \t");
    return s.substr(b, e - b + 1);
}

// The test start <= size lets the piece after the last ';' be looked at: "*.json;" gives "*.json"
// and an empty piece that is dropped, so {"*.json"}. Once end reaches size, start becomes size+1
// and the loop ends.
std::vector<std::wstring> SplitPatterns(const CDuiString& patterns) {
    std::vector<std::wstring> out;
    const std::wstring& s = patterns.str();
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(L';', start);
        if (end == std::wstring::npos) {
            end = s.size();
        }
        std::wstring p = Trim(s.substr(start, end - start));
        if (!p.empty()) {
            out.push_back(std::move(p));
        }
        start = end + 1;
    }
    return out;
}

// A pattern whose glob comes back empty is skipped, but its filter is still passed on, even with
// no globs.
ChooserRequest MakeRequest(bool save, const FileDialogRequest& r) {
    ChooserRequest cr;
    cr.save = save;
    cr.title = r.title.IsEmpty() ? (save ? "Save As" : "Open") : r.title.ToUtf8();
    for (const FileFilter& f : r.filters) {
        ChooserFilter cf;
        cf.name = f.description.ToUtf8();
        for (const std::wstring& p : SplitPatterns(f.patterns)) {
            std::string glob = CaseInsensitiveGlob(CDuiString(p).ToUtf8());
            if (!glob.empty()) {
                cf.globs.push_back(std::move(glob));
            }
        }
        cr.filters.push_back(std::move(cf));
    }
    if (save) {
        cr.currentName = r.defaultName.ToUtf8();
    }
    cr.currentFolder = ChooserStartFolder();
    return cr;
}

// The extension a saved name must end with: the request's, else the first filter's first pattern
// when that names one ("*.json"); empty when there is none ("*.*").
std::string ExtensionToAdd(const FileDialogRequest& r) {
    // Example: an empty defaultExtension and a first filter "*.json;" give "*.json", then "json".
    // ".txt" gives "txt". Only the first pattern of the first filter is consulted.
    std::wstring ext = Trim(r.defaultExtension.str());
    if (ext.empty() && !r.filters.empty()) {
        std::vector<std::wstring> patterns = SplitPatterns(r.filters.front().patterns);
        if (!patterns.empty() && patterns.front().rfind(L"*.", 0) == 0) {
            ext = patterns.front();
        }
    }
    if (ext.rfind(L"*.", 0) == 0) {
        ext.erase(0, 2);
    } else if (ext.rfind(L".", 0) == 0) {
        ext.erase(0, 1);
    }
    // A leftover wildcard or slash means no usable extension: "*.*" leaves "*" and gives none.
    if (ext.empty() || ext.find_first_of(L"*?[]/") != std::wstring::npos) {
        return {};
    }
    return CDuiString(ext).ToUtf8();
}

// Case is folded for ASCII A-Z only, so "a.JSON" ends with ".json", but non-ASCII bytes must match
// exactly.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i];
        char b = suffix[i];
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

// lstat tests the name itself, so a symlink counts as existing even when its target is missing.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Requires an absolute path; stat follows links, so a link to a folder counts.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder a chosen file lies in ("/" for a file at the root).
std::string FolderOf(const std::string& path) {
    // "/home/u/a.txt" gives "/home/u", "/a.txt" gives "/", and a name without a slash gives empty.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Shows the chooser over the owner on a thread of its own while this thread runs a nested loop
// with the owner disabled. *ownerGone tells that the loop ended because the owner was destroyed.
ChooserAnswer RunChooser(ChooserRequest request, HWND owner, bool* ownerGone) {
    *ownerGone = false;
    // Copied under the lock so the calls run without it and a later SetOwnerWindowCalls does not
    // change this run midway.
    OwnerWindowCalls calls;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        calls = g_ownerCalls;
    }
    if (owner && calls.parentWindow) {
        request.parentWindow = calls.parentWindow(owner);
    }
    // An owner that was already disabled is left alone, and is therefore not re-enabled at the
    // end.
    const bool disable = owner && calls.isEnabled && calls.enable && calls.isEnabled(owner);
    if (disable) {
        calls.enable(owner, false);
    }

    // Shared ownership keeps the answer alive for a worker that outlives this call after Stop
    // gives up. The answer is written before done is set, so reading done as true makes the answer
    // readable.
    struct Shared {
        ChooserAnswer answer;
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Shared>();
    auto chooser = CurrentChooser();
    // Exists only to receive the worker's WM_NULL, which wakes the modal loop so it checks its
    // condition again; the procedure ignores it.
    HWND wake = msg::CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    core::Worker worker("file chooser");
    // The request and chooser are captured by value, and the worker's stop event is the chooser's
    // cancel event.
    worker.Start([shared, chooser, request, wake](core::Event& stop) {
        ChooserAnswer answer = chooser->Choose(request, stop);
        shared->answer = std::move(answer);
        shared->done.store(true);
        msg::PostMessage(wake, WM_NULL, 0, 0);
    });
    // With no owner the loop ends only on an answer.
    msg::RunModalLoop([&] {
        if (shared->done.load()) {
            return true;
        }
        return owner && !msg::IsWindow(owner);
    });
    // An owner destroyed meanwhile wins over an answer that came with it: the caller is gone.
    *ownerGone = owner && !msg::IsWindow(owner);
    // Closes the chooser when the loop ended for another reason than its answer.
    worker.Stop(kChooserCloseMs);
    // Destroyed only after Stop has returned.
    msg::DestroyWindowHandle(wake);

    // Only an owner this call disabled, and that still exists, is enabled again.
    if (disable && msg::IsWindow(owner)) {
        calls.enable(owner, true);
    }
    // Said once the owner takes input again, so a watcher of the diagnostics knows when.
    core::DebugPrintf(L"file chooser %s closed: %s\n", chooser->Name(),
                      !shared->done.load()                                  ? "closed by the caller"
                      : shared->answer.kind == ChooserAnswer::Kind::kChosen ? "chosen"
                      : shared->answer.kind == ChooserAnswer::Kind::kCancelled ? "cancelled"
                                                                               : "failed");
    // done is false only when the owner vanished first, so there is no answer to use.
    if (!shared->done.load()) {
        return ChooserAnswer{ChooserAnswer::Kind::kCancelled, {}, "closed by the caller"};
    }
    // detail is logged only for kUnavailable and kFailed.
    if (shared->answer.kind != ChooserAnswer::Kind::kChosen &&
        shared->answer.kind != ChooserAnswer::Kind::kCancelled) {
        core::DebugPrintf(L"file chooser %s: %s\n", chooser->Name(), shared->answer.detail);
    }
    return shared->answer;
}

// kFailed falls through the switch to the common kFailed return.
FileDialogResult ResultOf(const ChooserAnswer& answer, bool ownerGone) {
    if (ownerGone) {
        return FileDialogResult::kOwnerGone;
    }
    switch (answer.kind) {
        case ChooserAnswer::Kind::kChosen:
            return FileDialogResult::kChosen;
        case ChooserAnswer::Kind::kCancelled:
            return FileDialogResult::kCancelled;
        case ChooserAnswer::Kind::kUnavailable:
            return FileDialogResult::kUnavailable;
        case ChooserAnswer::Kind::kFailed:
            break;
    }
    return FileDialogResult::kFailed;
}

// The chosen path as the program's text; kFailed for a name that is not UTF-8.
FileDialogResult Deliver(const std::string& chosen, CDuiString* path) {
    // A chosen path is absolute and never empty, so an empty conversion means the bytes were not
    // UTF-8. The folder is recorded only on success.
    CDuiString wide = CDuiString::FromUtf8(chosen);
    if (wide.IsEmpty() || !IsValidUtf8(chosen)) {
        core::DebugPrintf(L"file chooser: a name that is not UTF-8\n");
        return FileDialogResult::kFailed;
    }
    if (path) {
        *path = wide;
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_lastFolder = FolderOf(chosen);
    }
    return FileDialogResult::kChosen;
}

}  // namespace

// An owner already gone returns before any chooser or worker is started.
FileDialogResult RunOpenFileDialog(const FileDialogRequest& request, CDuiString* path) {
    if (request.owner && !msg::IsWindow(request.owner)) {
        return FileDialogResult::kOwnerGone;
    }
    bool ownerGone = false;
    ChooserAnswer answer = RunChooser(MakeRequest(false, request), request.owner, &ownerGone);
    FileDialogResult result = ResultOf(answer, ownerGone);
    return result == FileDialogResult::kChosen ? Deliver(answer.path, path) : result;
}

FileDialogResult RunSaveFileDialog(const FileDialogRequest& request, CDuiString* path) {
    if (request.owner && !msg::IsWindow(request.owner)) {
        return FileDialogResult::kOwnerGone;
    }
    // The extension is fixed once, while chooserRequest may be rewritten on each pass.
    const std::string ext = ExtensionToAdd(request);
    ChooserRequest chooserRequest = MakeRequest(true, request);
    // Example: ext "json" and the answer "/home/u/data" make "/home/u/data.json". If that file
    // exists, the chooser reopens in "/home/u" with "data.json", and the confirmed answer then
    // already ends in ".json". "a.txt" becomes "a.txt.json".
    for (;;) {
        bool ownerGone = false;
        ChooserAnswer answer = RunChooser(chooserRequest, request.owner, &ownerGone);
        FileDialogResult result = ResultOf(answer, ownerGone);
        if (result != FileDialogResult::kChosen) {
            return result;
        }
        std::string chosen = answer.path;
        if (!ext.empty() && !EndsWithNoCase(chosen, "." + ext)) {
            chosen += "." + ext;
            if (Exists(chosen)) {
                // The chooser confirmed the name without the extension, not this file: ask again
                // with the full name, so the user confirms replacing it there.
                const std::size_t slash = chosen.rfind('/');
                // chosen is absolute, so a slash is always found; slash 0 means the root.
                chooserRequest.currentFolder = slash == 0 ? "/" : chosen.substr(0, slash);
                chooserRequest.currentName = chosen.substr(slash + 1);
                continue;
            }
        }
        return Deliver(chosen, path);
    }
}

// No defaultExtension is set, so a save takes its extension from this filter's first pattern; path
// changes only on kChosen.
bool ShowOpenFileDialog(const FileFilter& filter, HWND owner, CDuiString& path,
                        FileDialogResult* result) {
    FileDialogRequest request;
    request.owner = owner;
    request.filters.push_back(filter);
    FileDialogResult r = RunOpenFileDialog(request, &path);
    if (result) {
        *result = r;
    }
    return r == FileDialogResult::kChosen;
}

bool ShowSaveFileDialog(const FileFilter& filter, HWND owner, CDuiString& path,
                        const CDuiString& defaultName, FileDialogResult* result) {
    FileDialogRequest request;
    request.owner = owner;
    request.filters.push_back(filter);
    request.defaultName = defaultName;
    FileDialogResult r = RunSaveFileDialog(request, &path);
    if (result) {
        *result = r;
    }
    return r == FileDialogResult::kChosen;
}

// The last folder is checked again at each call because it may have been removed since it was
// chosen.
std::string ChooserStartFolder() {
    std::string last;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        last = g_lastFolder;
    }
    if (IsFolder(last)) {
        return last;
    }
    const std::string home = core::HomeDir().string();
    return IsFolder(home) ? home : std::string();
}

void ForgetLastChosenFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lastFolder.clear();
}

void SetOwnerWindowCalls(OwnerWindowCalls calls) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ownerCalls = std::move(calls);
}

// Installing null returns to the desktop chain, rebuilt at each dialog.
void SetFileChooser(std::shared_ptr<IFileChooser> chooser) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_chooser = std::move(chooser);
}

// The order of this list is the order in which the backends are tried.
std::shared_ptr<IFileChooser> MakeDesktopFileChooser() {
    return MakeFirstAvailableChooser(
        {MakePortalChooser(), MakeZenityChooser(), MakeKdialogChooser()});
}

}  // namespace shell
