// The run time's message box and input box, and the seam through which tests answer them.
#pragma once

#include <string>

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

// Asks the user to confirm (OK and Cancel, a question icon) and returns true for OK. Callable
// from any thread like messageBox.
bool confirmBox(const std::string& text, const std::string& caption = kDefaultMessageCaption);

struct DialogRequest {
    enum class Kind { Message, Input, Confirm };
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

// Shows the dialogs that messageBox and inputBox ask for. Without one installed the program
// shows the real boxes; tests install one that answers in the user's place.
class DialogPresenter {
  public:
    virtual ~DialogPresenter() = default;
    // Called on the UI thread, where the dialog would have been shown.
    virtual DialogAnswer present(const DialogRequest& request) = 0;
};

// Every message box and input box goes to presenter (not owned) instead of being shown, until
// this is called again; nullptr restores the real dialogs.
void setDialogPresenter(DialogPresenter* presenter);

}  // namespace kestrel
