// ProtocolBinding: a protocol structure handed to the driver and the host
// object behind it. From(This) finds the object only for structures we
// handed out, so a foreign or NULL This is refused, not followed.
#pragma once

#include <unordered_map>

namespace emu {

template <typename Protocol, typename Owner>
class ProtocolBinding {
 public:
  explicit ProtocolBinding(Owner* owner) { Registry()[&Proto] = owner; }
  ~ProtocolBinding() { Registry().erase(&Proto); }
  ProtocolBinding(const ProtocolBinding&) = delete;
  ProtocolBinding& operator=(const ProtocolBinding&) = delete;

  static Owner* From(const Protocol* p) {
    auto it = Registry().find(p);
    return it == Registry().end() ? nullptr : it->second;
  }

  Protocol Proto{};

 private:
  static std::unordered_map<const Protocol*, Owner*>& Registry() {
    static std::unordered_map<const Protocol*, Owner*> r;
    return r;
  }
};

}  // namespace emu
