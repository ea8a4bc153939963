// Whether the system counts as online, behind a small interface so the
// engine's connection steps can be driven both ways in tests.
#pragma once

namespace spisotek::webupdate::os {

class Reachability {
  public:
    virtual ~Reachability() = default;
    virtual bool Online() = 0;
};

// Qt's network information. Without a reachability backend (or without an
// application object to load one) the answer is "online", as when the
// system's query is missing.
class QtReachability final : public Reachability {
  public:
    // One shared instance, never destroyed before its users.
    static QtReachability& Instance();
    bool Online() override;
};

}  // namespace spisotek::webupdate::os
