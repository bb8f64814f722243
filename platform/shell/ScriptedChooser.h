// A file chooser for tests: it answers from a queue that the test fills, records every request,
// and can hold an answer back until the test releases it (a chooser that stays open), so a test
// sees what the program does meanwhile. Used through SetFileChooser.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/FileChooser.h"

namespace shell {

class ScriptedChooser : public IFileChooser {
public:
    // Queues the next answer; with hold, it is given only once hold is set.
    void Push(ChooserAnswer answer, std::shared_ptr<core::Event> hold = nullptr);
    void PushChosen(const std::string& path, std::shared_ptr<core::Event> hold = nullptr);
    void PushCancelled();

    // Every request seen, oldest first.
    std::vector<ChooserRequest> Requests() const;
    // How many choosers were closed by the cancel event (the owner went away).
    int ClosedByCaller() const;

    std::string Name() const override { return "scripted"; }
    // With an empty queue the user cancels.
    ChooserAnswer Choose(const ChooserRequest& request, core::Event& cancel) override;

private:
    struct Step {
        ChooserAnswer answer;
        std::shared_ptr<core::Event> hold;
    };
    mutable std::mutex mutex_;
    std::deque<Step> steps_;
    std::vector<ChooserRequest> requests_;
    int closedByCaller_ = 0;
};

}  // namespace shell
