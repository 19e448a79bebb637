// The about window: its text, and its label that opens the publisher's site in the desktop's
// default browser.
#pragma once

#include <string>

#include "app/settings.h"

namespace kestrel {

class Program;
class AboutWindow;

// The about text of the settings' edition, paragraphs separated by an empty line ("\r\n").
std::string aboutText(const Settings& settings);

// Shows the AboutWindow as a modal dialog; returns when it is closed.
void openAbout(Program& program);
// Fills 标签EX1 with aboutText.
void onAboutWindowCreated(Program& program, AboutWindow& window);
// Asks the desktop to open publisherSiteUrl and returns without waiting for the outcome.
void openPublisherSite(Program& program);

}  // namespace kestrel
