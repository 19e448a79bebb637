// Many transfers side by side on the network thread, as a browser fetches a page's images: each
// host held to a few connections at a time (six, as desktop browsers keep, and never more than
// the network loop keeps per host), an optional bound on all of them together, and transfers
// started in address order, passing over hosts that are full. A host found to speak HTTP/2 may,
// where the bounds allow it, take every transfer at once over its one connection.
//
// What each transfer is and what is made of its ending belongs to the scheduler's jobs: the
// poster batch and the line checks are two.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/transfer_loop.h"

namespace kestrel::net_detail {

struct ScheduleBounds {
    // Transfers at once per host and port, while the host speaks HTTP/1.x or is not known yet.
    std::size_t maxPerHost = static_cast<std::size_t>(kMaxHostConnections);
    // Transfers at once in all; 0 for no bound.
    std::size_t maxRunning = 0;
    // Whether a host that speaks HTTP/2 takes all its transfers at once.
    bool multiplexedUnbounded = true;
    // A transfer turned away (closed before any answer) by a host that answers on other
    // connections goes again, up to this many times; the host then keeps to the connections it
    // answers on.
    int maxTurnedAway = 3;
    // How long the caller's thread waits for endings before it looks at the stop flags again.
    std::chrono::milliseconds stopCheck{20};
    // Raised: the run ends (as does the program's stop flag), every transfer still running is
    // ended at once and nothing more is started or reported.
    const std::atomic<bool>* cancel = nullptr;
};

// What a schedule's user makes of each address. Its handles stay alive as long as the scheduler
// that runs them: make the scheduler the user's last member, so that it ends their transfers
// first.
class ScheduledJobs {
  public:
    virtual ~ScheduledJobs() = default;
    // Sets up the transfer of an address on a handle of the jobs', which stays alive until
    // ended() or release() has let go of it; nullptr when it cannot go, which reports it with
    // failed(). `protocol` is what its host is known to speak.
    virtual CURL* begin(std::size_t index, HostProtocol protocol) = 0;
    virtual void failed(std::size_t index) = 0;
    // Whether an ended transfer was closed before any answer. The scheduler may then start it
    // again, having called release() for it first.
    virtual bool turnedAway(std::size_t, CURLcode) { return false; }
    virtual void release(std::size_t) {}
    // A transfer has ended; the handle begin() gave is still intact.
    virtual void ended(std::size_t index, CURLcode code) = 0;
    // After a round in which transfers started or ended.
    virtual void moved() {}
};

class HostScheduler {
  public:
    HostScheduler(const std::vector<std::string>& addresses, const ScheduleBounds& bounds,
                  ScheduledJobs& jobs);
    HostScheduler(const HostScheduler&) = delete;
    HostScheduler& operator=(const HostScheduler&) = delete;

    // Runs every address to its ending, the reports on this thread; false when stopped first.
    bool run();
    bool stopped() const;
    // Started and not yet ended, by index, in address order.
    const std::map<std::size_t, CURL*>& running() const { return transfers_.running(); }

  private:
    struct Host {
        HostProtocol protocol = HostProtocol::kUnknown;
        std::size_t limit = 0;
        std::size_t running = 0;
        bool answered = false;            // a transfer to it has had an answer
        std::deque<std::size_t> waiting;  // in address order
    };

    void offerNext(Host& host);
    bool startWhatMay();
    // Learns from an ending; whether it goes again.
    bool retry(std::size_t index, CURLcode code);

    ScheduleBounds bounds_;
    ScheduledJobs& jobs_;
    std::map<std::string, Host> hosts_;
    std::vector<Host*> hostOf_;
    std::vector<CURL*> handles_;  // of the transfers running
    std::vector<int> turnedAwayCount_;
    // The first waiting address of every host with a free connection: a start takes the lowest,
    // at a cost that grows as n log n however many addresses one host has.
    std::set<std::size_t> startable_;
    std::size_t left_ = 0;
    TransferSet transfers_;
};

}  // namespace kestrel::net_detail
