/*
 * Keeps window registrations with the daemon, each on its own link, and one background thread that
 * waits on all links and posts each event line to its window. control_ serializes Register,
 * Unregister and starting or stopping the thread. state_ guards registrations_, stop_ and the
 * registration fields the thread reads, and is always taken after control_. Register does the
 * handshake on the caller's thread before storing the registration. The thread reads events, marks
 * a registration lost when its link ends or carries a bad line, and reconnects lost ones every
 * retry_interval_ms.
 */
#include "suite/service/service_client.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/core/text.h"
#include "platform/kernel32/debug_output.h"

namespace vemoservice {
namespace {

using Clock = std::chrono::steady_clock;

void Debug(const std::string& text) {
  platform::OutputDebugStringW(platform::Utf8ToWide("VEMOSERVICE: " + text).c_str());
}

std::string WindowText(platform::HWND window) {
  return Hex32(static_cast<std::uint32_t>(window));
}

}  // namespace

ServiceClient::ServiceClient(ClientOptions options)
    : options_(std::move(options)), waiter_(MakeLinkWaiter()) {}

// StopThread takes state_ itself and joins a thread that needs state_, so it runs before state_ is
// held here.
ServiceClient::~ServiceClient() {
  std::lock_guard control(control_);
  StopThread();
  std::lock_guard state(state_);
  registrations_.clear();
}

void ServiceClient::Wake() const {
  waiter_->Wake();
}

bool ServiceClient::Register(platform::HWND window, std::wstring_view id) {
  const std::string text = platform::WideToUtf8(id);
  // An invalid id, or a waiter without its eventfd, fails before any connection is made.
  if (!IsValidId(text) || !waiter_->Valid()) {
    return false;
  }
  std::lock_guard control(control_);
  // Not wakeable: a Wake meant for the thread does not cut this handshake short. Only control_ is
  // held, so the thread keeps serving meanwhile.
  std::optional<Connected> connected = Handshake(window, text, /*wakeable=*/false);
  if (!connected) {
    return false;
  }
  auto registration = std::make_shared<Registration>();
  registration->window = window;
  registration->id = text;
  registration->link = std::move(connected->link);
  registration->reader = std::move(connected->reader);
  {
    std::lock_guard state(state_);
    // A registration with the same window and id is replaced. The old one's link closes when its
    // last shared_ptr goes, which may be the thread's polled copy.
    registrations_[Key(window, text)] = std::move(registration);
    // stop_ is reset so that a new thread does not quit at once.
    if (!thread_.joinable()) {
      stop_ = false;
      thread_ = std::thread(&ServiceClient::ThreadMain, this);
    }
  }
  // The thread's current wait returns and the next round includes the new link.
  Wake();
  return true;
}

bool ServiceClient::Unregister(platform::HWND window, std::wstring_view id) {
  std::lock_guard control(control_);
  bool removed = false;
  bool none_left = false;
  {
    std::lock_guard state(state_);
    removed = registrations_.erase(Key(window, platform::WideToUtf8(id))) != 0;
    none_left = registrations_.empty();
  }
  // Removing the last registration joins the thread. Otherwise the thread is woken so it stops
  // polling the removed link.
  if (none_left) {
    StopThread();
  } else {
    Wake();
  }
  return removed;
}

bool ServiceClient::ThreadRunning() const {
  std::lock_guard control(control_);
  return thread_.joinable();
}

std::size_t ServiceClient::ConnectedRegistrations() const {
  std::lock_guard state(state_);
  return static_cast<std::size_t>(
      std::count_if(registrations_.begin(), registrations_.end(),
                    [](const auto& entry) { return static_cast<bool>(entry.second->link); }));
}

// stop_ is set under state_ and the waiter is then woken. The join happens without state_ held,
// since the thread needs state_ to see stop_.
void ServiceClient::StopThread() {
  {
    std::lock_guard state(state_);
    stop_ = true;
  }
  Wake();
  if (thread_.joinable()) {
    thread_.join();
  }
}

// Each wait gets the time left until reply_timeout_ms runs out. For example, with 1000 ms and a
// partial line after 300 ms, the next wait gets about 700. The first complete line decides:
// "registered" succeeds, any other line is a refusal. Lines after it stay in the returned reader.
std::optional<ServiceClient::Connected> ServiceClient::Handshake(platform::HWND window,
                                                                 const std::string& id,
                                                                 bool wakeable) {
  Connected connected;
  connected.link = options_.connect();
  if (!connected.link ||
      !connected.link->Send(FormatRegister({static_cast<std::uint32_t>(window), id}))) {
    return std::nullopt;
  }
  ServiceLink* const links[] = {connected.link.get()};
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.reply_timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return std::nullopt;
    }
    const LinkWaiter::Result waited = waiter_->Wait(links, wakeable, static_cast<int>(left));
    // When wakeable, a Wake abandons the handshake, for example on stop.
    if (waited.failed || waited.woken) {
      return std::nullopt;
    }
    if (!waited.ready[0]) {
      continue;
    }
    std::string bytes;
    const bool open = connected.link->ReadAvailable(bytes);
    if (!connected.reader.Append(bytes)) {
      return std::nullopt;
    }
    if (const auto line = connected.reader.Next()) {
      if (!IsRegistered(*line)) {
        Debug("the service refused window " + WindowText(window) + ": " + *line);
        return std::nullopt;
      }
      return connected;
    }
    // Bytes read together with the end of stream are parsed first, so a "registered" that came
    // just before the close still counts.
    if (!open) {
      return std::nullopt;
    }
  }
}

bool ServiceClient::ReadEventsLocked(Registration& registration) {
  std::string bytes;
  const bool open = registration.link->ReadAvailable(bytes);
  // Bytes read before the link ended are delivered before the registration is reported lost.
  return registration.reader.Append(bytes) && DeliverLocked(registration) && open;
}

// Any line that is not an event makes the caller drop the link. A post goes out only if the map
// still holds this very object, not a newer registration under the same key.
bool ServiceClient::DeliverLocked(Registration& registration) {
  while (const auto line = registration.reader.Next()) {
    const auto code = ParseEvent(*line);
    if (!code) {
      return false;
    }
    // A registration removed meanwhile gets nothing more.
    const auto it = registrations_.find(Key(registration.window, registration.id));
    if (it != registrations_.end() && it->second.get() == &registration) {
      options_.post(registration.window, UM_SERVICE_EVENT, MESSAGE_TAG,
                    static_cast<platform::LPARAM>(*code));
    }
  }
  return true;
}

// The reader is cleared as well, so a retry starts from empty bytes.
void ServiceClient::LoseLocked(Registration& registration) {
  registration.link.reset();
  registration.reader = LineReader();
  Debug("lost the service; registering window " + WindowText(registration.window) +
        " again every " + std::to_string(options_.retry_interval_ms) + " ms");
}

// Handshakes run without state_, so Register and Unregister are not held up while each one waits
// for up to reply_timeout_ms. A new link is kept only if the registration is still in the map as
// the same object. fresh makes ThreadMain deliver lines that came with the reply.
void ServiceClient::RetryLost() {
  std::vector<std::shared_ptr<Registration>> lost;
  {
    std::lock_guard state(state_);
    for (const auto& [key, registration] : registrations_) {
      if (!registration->link) {
        lost.push_back(registration);
      }
    }
  }
  for (const auto& registration : lost) {
    std::optional<Connected> connected =
        Handshake(registration->window, registration->id, /*wakeable=*/true);
    std::lock_guard state(state_);
    if (stop_) {
      return;
    }
    const auto it = registrations_.find(Key(registration->window, registration->id));
    if (connected && it != registrations_.end() && it->second == registration) {
      registration->link = std::move(connected->link);
      registration->reader = std::move(connected->reader);
      registration->fresh = true;
      Debug("window " + WindowText(registration->window) + " is registered with the service again");
    }
  }
}

void ServiceClient::ThreadMain() {
  const auto interval = std::chrono::milliseconds(options_.retry_interval_ms);
  auto next_retry = Clock::now() + interval;
  for (;;) {
    std::vector<ServiceLink*> links;
    std::vector<std::shared_ptr<Registration>> polled;
    bool any_lost = false;
    {
      std::lock_guard state(state_);
      if (stop_) {
        return;
      }
      for (const auto& [key, registration] : registrations_) {
        // Lines already in a fresh registration's reader are delivered here, because poll will not
        // report bytes that were already read.
        if (registration->link && registration->fresh) {
          registration->fresh = false;
          if (!DeliverLocked(*registration)) {
            LoseLocked(*registration);
            next_retry = Clock::now() + interval;
          }
        }
        if (registration->link) {
          links.push_back(registration->link.get());
          polled.push_back(registration);
        } else {
          any_lost = true;
        }
      }
    }
    // With nothing lost, the wait ends only on events or Wake. Otherwise it lasts until
    // next_retry, and never less than 0.
    int timeout = -1;
    if (any_lost) {
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(next_retry - Clock::now())
                 .count()));
    }
    // The links stay alive while waited on: polled holds their registrations, and only this
    // thread replaces a registration's link.
    const LinkWaiter::Result waited = waiter_->Wait(links, /*wakeable=*/true, timeout);
    // The registrations stay after this and thread_ stays joinable, so a later StopThread still
    // joins it.
    if (waited.failed) {
      Debug("waiting for the service failed; the service's events stop");
      return;
    }
    {
      std::lock_guard state(state_);
      for (std::size_t i = 0; i < polled.size(); ++i) {
        // Registrations removed while waiting still get their bytes read, but DeliverLocked posts
        // nothing for them.
        if (waited.ready[i] && !ReadEventsLocked(*polled[i])) {
          LoseLocked(*polled[i]);
          next_retry = Clock::now() + interval;
        }
      }
    }
    // The copies go before the next round, so that removed registrations close here.
    polled.clear();
    // Lost registrations are retried only once a whole interval has passed since the last loss or
    // retry.
    if (any_lost && Clock::now() >= next_retry) {
      RetryLost();
      next_retry = Clock::now() + interval;
    }
  }
}

}  // namespace vemoservice
