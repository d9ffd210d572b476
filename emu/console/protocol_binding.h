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
  ~ProtocolBinding() {
    Registry().erase(&Proto);
    if (Last().Proto == &Proto) Last() = {};
  }
  ProtocolBinding(const ProtocolBinding&) = delete;
  ProtocolBinding& operator=(const ProtocolBinding&) = delete;

  // The structure asked for last is answered without the map lookup: the
  // firmware's polls call the same protocol over and over.
  static Owner* From(const Protocol* p) {
    Found& last = Last();
    if (p != nullptr && p == last.Proto) return last.Object;
    auto it = Registry().find(p);
    if (it == Registry().end()) return nullptr;
    last = Found{p, it->second};
    return it->second;
  }

  Protocol Proto{};

 private:
  struct Found {
    const Protocol* Proto = nullptr;
    Owner* Object = nullptr;
  };
  static Found& Last() {
    static Found f;
    return f;
  }
  static std::unordered_map<const Protocol*, Owner*>& Registry() {
    static std::unordered_map<const Protocol*, Owner*> r;
    return r;
  }
};

}  // namespace emu
