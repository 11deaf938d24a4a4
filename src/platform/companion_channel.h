#pragma once
// Messages to the companion signal-generator program: (function code, integer value) pairs over a local
// socket the companion listens on. Each pair is 8 bytes: the code as an unsigned 32-bit and the value as a
// signed 32-bit integer, both little-endian. Without a listener a pair goes nowhere and nothing is reported.

#include <cstdint>
#include <memory>

#include <QString>

class QLocalSocket;

namespace mx {

// The companion's socket name (QLocalServer naming: a bare name lives in the temporary folder).
QString CompanionSocketName();
// Tests and unusual set-ups point the channel elsewhere; an empty name restores the default.
void SetCompanionSocketName(const QString& name);

class CompanionChannel {
public:
    CompanionChannel();
    ~CompanionChannel();
    CompanionChannel(const CompanionChannel&) = delete;
    CompanionChannel& operator=(const CompanionChannel&) = delete;

    // Sends one pair, connecting first when needed; true when it was handed to a listener.
    bool Send(std::uint32_t code, std::int32_t value);

private:
    std::unique_ptr<QLocalSocket> m_socket;
};

// The program-wide channel (one connection for all sending components).
CompanionChannel& Companion();

} // namespace mx
