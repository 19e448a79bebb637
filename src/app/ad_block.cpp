/*
 * Answers whether a request is blocked and which elements a page hides, from a filter engine that
 * a reader thread builds once and then publishes under mutex_. Each question first looks at the
 * switched-off sites and only then asks for the engine, which starts the reading if needed and
 * waits for done_. Once published, the engine is no longer changed, so it is queried without the
 * lock. The mutex also guards the off sites, which the user can toggle at any time, and the last
 * converted style sheet.
 */
#include "app/ad_block.h"

#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <cstdio>

#include "filters/list_file.h"
#include "platform/platform.h"

namespace kestrel {

// Folded to small letters just as siteOff folds a page's host; toggleSite stores its host as
// given, so one with capitals would never be found there.
std::string siteOfLine(const std::string& address) {
    return QUrl(QString::fromStdString(address)).host().toLower().toStdString();
}

AdBlock::AdBlock(const Settings& settings)
    : verbose_(settings.verbose),
      settingsFile_(settings.settingsFile),
      systemLists_(settings.systemFilterLists),
      namedLists_(settings.filterLists),
      userList_(settings.userFilterList) {
    offSites_.insert(settings.adBlockOffSites.begin(), settings.adBlockOffSites.end());
    // With blocking off, an empty engine counts as ready and the once flag is used up here: a
    // later start() does nothing, and engine() returns without waiting.
    if (!settings.adBlock) {
        done_ = true;
        engine_.finish();
        std::call_once(started_, [this] { startedFlag_ = true; });
    }
}

void AdBlock::start() {
    std::call_once(started_, [this] {
        startedFlag_ = true;
        // The lists are moved out of the members, which works because call_once lets this run a
        // single time.
        reader_ = std::thread([this] {
            read(std::move(systemLists_), std::move(namedLists_), std::move(userList_));
        });
    });
}

AdBlock::~AdBlock() {
    // Raised before the join, since addList watches this flag; without it, closing could wait for
    // every list to be indexed. If reading never started, there is no thread to join.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
}

void AdBlock::read(std::vector<std::string> system, std::vector<std::string> named,
                   std::string user) {
    // Built in a local engine with no lock held, so the off sites can be read and toggled while
    // the lists load.
    filters::FilterEngine engine;
    std::vector<filters::ListReport> reports;
    std::string messages;
    auto readOne = [&](const std::string& path, bool optional) {
        const filters::ListFile file = filters::readListFile(path);
        if (!file.read) {
            // Only a missing optional list passes in silence; one that exists but cannot be read
            // is reported like a named list.
            if (!(optional && file.problem == "no such file")) {
                messages += "kestrel: filter list " + path + ": " + file.problem +
                            "; the other lists apply\n";
            }
            return;
        }
        reports.push_back(engine.addList(path, file.text, &stop_));
    };
    for (const std::string& path : system) readOne(path, true);
    for (const std::string& path : named) readOne(path, false);
    if (!user.empty()) readOne(user, true);
    engine.finish();
    releaseFreeMemory();
    if (verbose_) {
        for (const filters::ListReport& r : reports) {
            messages += "kestrel: filter list " + r.name + ": " + std::to_string(r.networkFilters) +
                        " network filters, " + std::to_string(r.hidingRules) + " hiding rules, " +
                        std::to_string(r.skipped) + " skipped";
            std::string reasons;
            for (const auto& [reason, n] : r.skippedBy) {
                reasons += (reasons.empty() ? "" : ", ") + reason + " " + std::to_string(n);
            }
            if (!reasons.empty()) messages += " (" + reasons + ")";
            messages += ", " + std::to_string(r.repeated) + " repeated, " +
                        std::to_string(r.tooLong) + " lines too long\n";
        }
    }
    std::fputs(messages.c_str(), stderr);
    // The engine and done_ change under the same lock the waiters test them with, so a waiter
    // cannot miss the notification between its test and its sleep.
    std::lock_guard lock(mutex_);
    engine_ = std::move(engine);
    done_ = true;
    ready_.notify_all();
}

const filters::FilterEngine& AdBlock::engine() {
    start();
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return done_; });
    // The reference outlives the lock, which holds only because engine_ is not assigned again
    // after done_ is set.
    return engine_;
}

bool AdBlock::siteOff(const QUrl& page) const {
    const std::string host = page.host().toLower().toStdString();
    std::lock_guard lock(mutex_);
    return offSites_.contains(host);
}

bool AdBlock::blocks(const QUrl& request, const QUrl& page, filters::ResourceType type) {
    // The page's own site switched off: the page and everything it asks for go through.
    if (siteOff(type == filters::ResourceType::Document ? request : page)) return false;
    // These arrays own the bytes that the views below point to, so they must live until check
    // returns.
    const QByteArray url = request.toEncoded();
    const QByteArray document = page.toEncoded();
    return engine()
        .check({std::string_view(url.constData(), static_cast<size_t>(url.size())),
                std::string_view(document.constData(), static_cast<size_t>(document.size())), type})
        .blocked;
}

QString AdBlock::hidingStyleSheet(const QUrl& page) {
    if (siteOff(page)) return {};
    const QByteArray url = page.toEncoded();
    // Asked before the lock is taken: engine() locks mutex_ itself, and a second lock on the same
    // thread would deadlock.
    const std::string sheet = engine().hidingStyleSheet(
        std::string_view(url.constData(), static_cast<size_t>(url.size())));
    // Most pages get the same sheet, of the rules for every site: converted once.
    std::lock_guard lock(mutex_);
    if (sheet != lastSheet_) {
        lastSheet_ = sheet;
        lastSheetText_ = QString::fromUtf8(sheet.data(), static_cast<qsizetype>(sheet.size()));
    }
    return lastSheetText_;
}

bool AdBlock::toggleSite(const std::string& host) {
    QStringList kept;
    bool filtered;
    {
        std::lock_guard lock(mutex_);
        // An erased host was switched off and is filtered again, so the result is true; a host not
        // found is added and gives false.
        filtered = offSites_.erase(host) > 0;
        if (!filtered) offSites_.insert(host);
        // Copied under the lock and written after it, so requests being checked do not wait for
        // the disk.
        for (const std::string& h : offSites_) kept << QString::fromStdString(h);
    }
    if (!settingsFile_.empty()) {
        QSettings file(QString::fromLocal8Bit(settingsFile_.c_str()), QSettings::IniFormat);
        if (kept.isEmpty()) {
            file.remove(QStringLiteral("adBlockOffSites"));
        } else {
            file.setValue(QStringLiteral("adBlockOffSites"), kept);
        }
        file.sync();
        // A failed write is only reported: the choice still holds in memory for this run.
        if (file.status() != QSettings::NoError) {
            std::fprintf(stderr, "kestrel: %s: the choice for %s cannot be kept\n",
                         settingsFile_.c_str(), host.c_str());
        }
    }
    return filtered;
}

}  // namespace kestrel
