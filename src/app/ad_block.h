// AdBlock: the program's filter of advertisements and trackers, which both browsers ask through
// the engine module (ContentFilter). The filter lists are read and indexed on a thread of their
// own once the browser engine starts loading: they cost a program that only shows posters
// nothing, and the engine's own start takes longer than the reading, so the first page does not
// wait for them. A request that comes before they are ready waits for them (no request goes out
// unfiltered). The sites the user turned blocking off for are kept in the settings file.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "engine/engine_view.h"
#include "filters/filter_engine.h"

namespace kestrel {

class AdBlock final : public ContentFilter {
  public:
    // Takes the lists the settings name; nothing is read before start().
    explicit AdBlock(const Settings& settings);
    // Stops the reading if it still runs, and waits for it.
    ~AdBlock() override;
    AdBlock(const AdBlock&) = delete;
    AdBlock& operator=(const AdBlock&) = delete;

    // Starts reading the lists, once; any thread. A list that cannot be read is named once on
    // the diagnostic output (a system or user list that does not exist is not: it is optional).
    void start();
    // Whether the lists have been asked for (or blocking is off, with nothing to read).
    bool started() const { return startedFlag_; }

    bool blocks(const QUrl& request, const QUrl& page, filters::ResourceType type) override;
    QString hidingStyleSheet(const QUrl& page) override;

    // Turns filtering of host's pages off, or on again, and writes the choice to the settings
    // file. Returns whether the site is filtered now.
    bool toggleSite(const std::string& host);

    // The engine once the lists are read; starts the reading if nothing has, and waits for it.
    const filters::FilterEngine& engine();

  private:
    void read(std::vector<std::string> system, std::vector<std::string> named, std::string user);
    bool siteOff(const QUrl& page) const;

    const bool verbose_;
    const std::string settingsFile_;
    mutable std::mutex mutex_;
    mutable std::condition_variable ready_;
    bool done_ = false;
    filters::FilterEngine engine_;
    std::set<std::string> offSites_;  // guarded by mutex_
    std::string lastSheet_;           // guarded by mutex_, with its text
    QString lastSheetText_;
    std::vector<std::string> systemLists_, namedLists_;
    std::string userList_;
    std::once_flag started_;
    std::atomic<bool> startedFlag_{false};
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// The host of a play line's address, in small letters, as the B key names its site; empty for an
// address without one.
std::string siteOfLine(const std::string& address);

}  // namespace kestrel
