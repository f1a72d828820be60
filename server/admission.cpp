/*
 * Keeps count of open connections under one mutex, in total and per address, and works out how
 * many the descriptor limit leaves room for. `admit` points a `Ticket` back at its `Admission`,
 * and giving up that ticket returns the place through `_release`, so the `Admission` must outlive
 * its tickets. `fit_connections` relies on the `soft` figure that `raise_descriptor_limit` fills
 * in first.
 */
#include "admission.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace relay {

Admission::Ticket& Admission::Ticket::operator=(Ticket&& o) noexcept {
  if (this != &o) {
    release();
    _owner = std::exchange(o._owner, nullptr);
    _id = o._id;
    _address = std::move(o._address);
  }
  return *this;
}

void Admission::Ticket::release() {
  // The owner is cleared before the call, so a second release does nothing.
  if (_owner) std::exchange(_owner, nullptr)->_release(*this);
}

void Admission::Ticket::on_going_away(std::function<void()> fn) {
  if (!_owner) return;
  std::lock_guard lock(_owner->_mutex);
  // Keyed by id rather than by the ticket's location, so the callback survives a move of the
  // ticket.
  _owner->_going_away[_id] = std::move(fn);
}

Admission::Verdict Admission::admit(const std::string& address, Ticket& out) {
  std::lock_guard lock(_mutex);
  if (_total >= _max) return Verdict::Full;
  const bool per = capped(_caps, address);
  if (per) {
    auto it = _per_address.find(address);
    if (it != _per_address.end() && it->second >= _caps.connections) return Verdict::AddressFull;
  }
  out.release();
  out._owner = this;
  out._id = _next++;
  // An empty address marks a ticket left out of the per-address counts, which `_release` then
  // skips.
  out._address = per ? address : std::string();
  ++_total;
  if (per) ++_per_address[address];
  return Verdict::Admitted;
}

void Admission::_release(Ticket& t) {
  std::lock_guard lock(_mutex);
  --_total;
  _going_away.erase(t._id);
  if (t._address.empty()) return;
  auto it = _per_address.find(t._address);
  if (it != _per_address.end() && --it->second == 0) _per_address.erase(it);
}

std::size_t Admission::count() const {
  std::lock_guard lock(_mutex);
  return _total;
}

void Admission::go_away_all() {
  // The callbacks run after the lock is dropped: one that releases its ticket takes `_mutex` again
  // and would deadlock under it.
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard lock(_mutex);
    for (auto& [id, fn] : _going_away) calls.push_back(std::move(fn));
    _going_away.clear();
  }
  for (auto& fn : calls) fn();
}

DescriptorBudget raise_descriptor_limit() {
  DescriptorBudget b;
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return b;
  b.soft_before = rl.rlim_cur;
  b.hard = rl.rlim_max;
  if (rl.rlim_cur < rl.rlim_max) {
    rlimit raised = rl;
    raised.rlim_cur = rl.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
  }
  b.soft = rl.rlim_cur;
  return b;
}

std::size_t open_descriptors() {
  std::error_code ec;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++n;
  // The listing's own descriptor was among them.
  return ec || n == 0 ? 64 : n - 1;
}

bool fit_connections(DescriptorBudget& b, std::size_t wanted) {
  b.in_use = open_descriptors();
  if (b.soft == 0) {  // the limit is unknown
    b.connection_cap = wanted;
    return true;
  }
  const unsigned long long used = b.in_use + DescriptorBudget::MARGIN;
  // With a soft limit of 1024 and 10 descriptors in use, `used` is 42 and 982 connections fit. The
  // test keeps the unsigned subtraction from wrapping.
  const std::size_t room = b.soft > used ? static_cast<std::size_t>(b.soft - used) : 0;
  b.connection_cap = std::min(wanted, room);
  return b.connection_cap >= std::min(wanted, DescriptorBudget::FEWEST);
}

}  // namespace relay
