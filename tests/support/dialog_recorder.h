// A dialog presenter for tests: installs itself for its lifetime, records every message box and
// input box the program asks for, and answers with the queued answers in turn (then with OK and
// the field unchanged).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ui/dialogs.h"

namespace kestrel::test {

class DialogRecorder : public DialogPresenter {
  public:
    DialogRecorder();
    ~DialogRecorder() override;
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    DialogAnswer present(const DialogRequest& request) override;

    void queueAnswer(DialogAnswer answer);
    std::vector<DialogRequest> requests() const;
    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> messages() const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<DialogRequest> requests_;
    std::vector<DialogAnswer> answers_;
};

}  // namespace kestrel::test
