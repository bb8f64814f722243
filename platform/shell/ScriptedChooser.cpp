/*
 * Implements the scripted test chooser. Push, PushChosen and PushCancelled queue steps under the
 * mutex, and Choose records each request and takes the oldest step. A step with a hold event
 * blocks Choose until either hold or the caller's cancel event is set.
 */
#include "platform/shell/ScriptedChooser.h"

namespace shell {

void ScriptedChooser::Push(ChooserAnswer answer, std::shared_ptr<core::Event> hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(Step{std::move(answer), std::move(hold)});
}

void ScriptedChooser::PushChosen(const std::string& path, std::shared_ptr<core::Event> hold) {
    ChooserAnswer answer;
    answer.kind = ChooserAnswer::Kind::kChosen;
    answer.path = path;
    Push(std::move(answer), std::move(hold));
}

void ScriptedChooser::PushCancelled() {
    Push(ChooserAnswer{});
}

std::vector<ChooserRequest> ScriptedChooser::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int ScriptedChooser::ClosedByCaller() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closedByCaller_;
}

ChooserAnswer ScriptedChooser::Choose(const ChooserRequest& request, core::Event& cancel) {
    // With an empty queue the step stays default: no hold, and the same empty answer that
    // PushCancelled queues.
    Step step;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        if (!steps_.empty()) {
            step = std::move(steps_.front());
            steps_.pop_front();
        }
    }
    // The lock is already released here, so the test can push steps and read Requests while a
    // chooser is held open.
    if (step.hold) {
        core::Event* events[] = {&cancel, step.hold.get()};
        // Any result but 1, the index of hold, counts as the caller closing the chooser.
        if (core::WaitAny(events, 2, INFINITE) != 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++closedByCaller_;
            return ChooserAnswer{ChooserAnswer::Kind::kCancelled, {}, "closed by the caller"};
        }
    }
    return step.answer;
}

}  // namespace shell
