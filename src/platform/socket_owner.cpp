/*
 * Finds the user id behind a TCP socket by parsing the kernel's text tables and scanning the rows
 * for matching ports. Each query reads both tables afresh, so an answer is a snapshot taken at the
 * call. IPv4 rows come before IPv6 ones, and the first match decides.
 */
#include "platform/socket_owner.h"

#include <vector>

#include <QByteArray>
#include <QFile>
#include <QList>

namespace mx {

namespace {

struct TcpEntry {
    QByteArray localAddr, remoteAddr;
    std::uint16_t localPort = 0, remotePort = 0;
    int state = 0;
    long uid = -1;
};

bool isLoopbackV4(const QByteArray& hex)
{
    return hex == "0100007F" || hex == "0000000000000000FFFF00000100007F";
}

bool isAny(const QByteArray& hex)
{
    for (char c : hex)
        if (c != '0')
            return false;
    // An empty text passes the loop but is no wildcard address.
    return !hex.isEmpty();
}

std::vector<TcpEntry> readTcpTable()
{
    std::vector<TcpEntry> out;
    for (const char* name : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Row 0 holds the column headings; the empty row after the last newline fails the column
        // count.
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> cols = lines[i].simplified().split(' ');
            if (cols.size() < 8)
                continue;
            const QList<QByteArray> local = cols[1].split(':');
            const QList<QByteArray> remote = cols[2].split(':');
            if (local.size() != 2 || remote.size() != 2)
                continue;
            TcpEntry e;
            bool ok[4] = {};
            e.localAddr = local[0].toUpper();
            e.remoteAddr = remote[0].toUpper();
            // Ports are hexadecimal: "0100007F:1F90" gives 8080. The uid below is decimal.
            e.localPort = std::uint16_t(local[1].toUInt(&ok[0], 16));
            e.remotePort = std::uint16_t(remote[1].toUInt(&ok[1], 16));
            e.state = cols[3].toInt(&ok[2], 16);
            e.uid = cols[7].toLong(&ok[3]);
            if (ok[0] && ok[1] && ok[2] && ok[3])
                out.push_back(e);
        }
    }
    return out;
}

constexpr int kTcpListen = 0x0A;

} // namespace

// A connection within the machine has one row for each end, with the ports swapped; the order of
// the arguments picks the end.
long SocketOwner(std::uint16_t localPort, std::uint16_t remotePort)
{
    for (const TcpEntry& e : readTcpTable()) {
        if (e.localPort != localPort)
            continue;
        if (remotePort == 0) {
            if (e.state == kTcpListen && (isLoopbackV4(e.localAddr) || isAny(e.localAddr)))
                return e.uid;
        } else if (e.remotePort == remotePort && isLoopbackV4(e.localAddr) && isLoopbackV4(e.remoteAddr)) {
            return e.uid;
        }
    }
    return -1;
}

bool LoopbackListening(std::uint16_t port)
{
    // User id 0 is root and a valid owner, hence >= 0.
    return SocketOwner(port, 0) >= 0;
}

} // namespace mx
