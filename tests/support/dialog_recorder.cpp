/*
 * Takes the place of the program's dialogs: present() logs the request and returns at once with
 * the oldest queued answer. One mutex guards both lists, and the readers return copies, so dialogs
 * may be asked for on another thread than the test's.
 */
#include "tests/support/dialog_recorder.h"

namespace kestrel::test {

DialogRecorder::DialogRecorder() { setDialogPresenter(this); }

// Leaves no presenter rather than an earlier one, so the lifetimes of two recorders must not
// overlap.
DialogRecorder::~DialogRecorder() { setDialogPresenter(nullptr); }

DialogAnswer DialogRecorder::present(const DialogRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    DialogAnswer answer;
    // Without a queued answer the field's text goes back as it came.
    answer.input = request.input;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.erase(answers_.begin());
    }
    return answer;
}

void DialogRecorder::queueAnswer(DialogAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

std::vector<DialogRequest> DialogRecorder::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> DialogRecorder::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const DialogRequest& r : requests_) {
        if (r.kind == DialogRequest::Kind::Message) texts.push_back(r.text);
    }
    return texts;
}

void DialogRecorder::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    answers_.clear();
}

}  // namespace kestrel::test
