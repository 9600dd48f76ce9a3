#pragma once

// The deadlines of all the loop's waits, on one timer, so that a wait with a deadline costs no timer of its
// own. Loop thread only.

#include <functional>
#include <map>
#include <memory>

#include "async/task.h"

namespace boost::asio {
class io_context;
}

namespace orva {

class Deadlines {
public:
    using Entry = std::multimap<Deadline, std::function<void()>>::iterator;

    explicit Deadlines(asio::io_context& context);
    Deadlines(const Deadlines&) = delete;
    Deadlines& operator=(const Deadlines&) = delete;
    ~Deadlines();

    /// Calls `expire` from the loop once `deadline` has come, unless the entry was removed before.
    Entry add(Deadline deadline, std::function<void()> expire);
    void remove(Entry entry) { entries_.erase(entry); }

private:
    struct Timer;

    void arm();
    void expire_due();

    std::multimap<Deadline, std::function<void()>> entries_;
    std::unique_ptr<Timer> timer_;
    Deadline armed_for_ = never;
};

}  // namespace orva
