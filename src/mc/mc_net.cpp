// The part of the client's socket layer that both platforms share: the choice of the client
// port. The platform calls it makes are in mc_net_platform.h.

#include "common/common_error.h"
#include "common/common_log.h"
#include "mc_net.h"
#include "mc_net_platform.h"

namespace {

// Binds the first port of 3702..3801 that no other socket holds. RESULT_OK with *pSocket and
// *pPort; ERR_SOCKET_BIND when every one is held; ERR_SYSTEM when no socket could be had
// (logged).
int BindFirstFreePort(SocketHandle* pSocket, uint16_t* pPort) {
    int rc = ERR_SOCKET_BIND;
    for (int i = 0; i < kPortCount && rc == ERR_SOCKET_BIND; ++i) {
        *pPort = static_cast<uint16_t>(kDiscoveryPort + i);
        rc = BindExclusive(*pPort, pSocket);
    }
    return rc;
}

// Binds a port that the system chooses. RESULT_OK with *pSocket and *pPort, or
// ERR_SOCKET_BIND (logged).
int BindSystemPort(SocketHandle* pSocket, uint16_t* pPort) {
    const int rc = BindExclusive(0, pSocket);
    if (rc == ERR_SOCKET_BIND) {
        LOG_ERROR("soap_bind(ip:%s port:0) failed", "0.0.0.0");
    }
    if (rc != RESULT_OK) {
        return ERR_SOCKET_BIND;
    }
    *pPort = BoundPort(*pSocket);
    if (*pPort == 0) {
        CloseSocket(*pSocket);
        return ERR_SOCKET_BIND;
    }
    return RESULT_OK;
}

}  // namespace

int BindClientSocket(SocketHandle* pSocket, uint16_t* pPort) {
    SocketHandle socket = kNoSocket;
    uint16_t port = 0;
    int rc = BindFirstFreePort(&socket, &port);
    if (rc == ERR_SOCKET_BIND) {
        // Another local user holds the whole range. Devices answer to the port that a request
        // came from, so a port of the system's choice serves as well.
        rc = BindSystemPort(&socket, &port);
        if (rc == RESULT_OK) {
            LOG_WARN("ports %d..%d all held: port %d chosen by the system", kDiscoveryPort,
                     kDiscoveryPort + kPortCount - 1, port);
        }
    }
    if (rc != RESULT_OK) {
        return ERR_SOCKET_BIND;
    }
    LOG_INFO("soap bind ip:port(0:%d) succeed", port);
    SetClientOptions(socket);
    *pSocket = socket;
    *pPort = port;
    return RESULT_OK;
}
