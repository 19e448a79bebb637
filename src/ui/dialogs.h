// The run time's message box and input box, and a seam through which tests answer them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "text/hooks.h"

namespace kestrel {

// "信息：" in GBK, the caption of every message without its own.
extern const std::string kDefaultMessageCaption;

// Shows a task-modal message box with one OK button and returns when it is dismissed. Callable
// from any thread: off the UI thread the caller blocks until the user answers (the UI thread must
// not be waiting for that caller meanwhile). Without a QApplication nothing is shown.
void messageBox(const std::string& text, const std::string& caption = kDefaultMessageCaption,
                MessageIcon icon = MessageIcon::None);

// Shows a modal input box (prompt, title, an edit field starting with text, OK and Cancel).
// OK stores the field in text and returns true; Cancel leaves text unchanged and returns false.
// Callable from any thread like messageBox.
bool inputBox(const std::string& prompt, const std::string& title, std::string& text);

struct DialogRequest {
    enum class Kind { Message, Input };
    Kind kind = Kind::Message;
    std::string text;     // the message, or the input box's prompt
    std::string caption;  // the caption, or the input box's title
    MessageIcon icon = MessageIcon::None;
    std::string input;  // input box: the field's starting text
};

struct DialogAnswer {
    bool accepted = true;  // OK (true) or Cancel
    std::string input;     // input box: the field's text when accepted
};

// When set, every message box and input box calls responder on the UI thread, where the dialog
// would have been shown, instead of showing it. An empty function restores the real dialogs.
using DialogResponder = std::function<DialogAnswer(const DialogRequest&)>;
void setDialogResponder(DialogResponder responder);

// Installs itself as the responder for its lifetime, records every request and answers with
// the queued answers in turn (then with OK and the field unchanged).
class DialogRecorder {
  public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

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

}  // namespace kestrel
