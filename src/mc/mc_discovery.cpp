// The discovery client.
//
// One UDP socket, bound to 0.0.0.0 on the client port, carries everything: the discovery
// thread receives on it, and every request leaves from it. Devices answer to the source
// address and port of a request; a second socket bound to the same port would take answers
// meant for this one. So the socket is bound once, without address reuse, and no other
// socket (of this process or another user) can join its port; every answer reaches the
// receive loop, however quickly a device answers and however long a range search runs.
//
// Each operation renders its request once (mc_request) and sends the datagram on the receive
// socket, to every destination in turn (sending on one socket from several threads
// is safe). A datagram for the multicast group or the limited broadcast carries its outgoing
// interface and source address with it (IP_PKTINFO), so it really leaves through each
// interface in turn; unicast datagrams follow the routing table. A search can send its
// datagrams again for lossy links (SetSearchRepeat); the repeater (mc_repeat) sends those
// copies from a thread of its own.
//
// A receive thread of its own (mc_receive) empties the socket into a bounded queue. The
// discovery thread takes the datagrams from there in arrival order, parses them (mc_answer) and
// hands on what each gave, so observers see records one call at a time, in the order their
// answers came in. A burst of 20,000 cameras comes in faster than one thread parses; it waits
// in the queue, packed (mc_receive). A second parsing thread beside this one left the receive
// thread less of two shared cores: without real-time priority, more of such a burst was lost in
// the kernel (bench_mc_discovery).

#include "mc/mc_discovery.h"

#include <chrono>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "common/common_log.h"
#include "common/common_util.h"
#include "mc_local.h"
#include "mc_net.h"
#include "mc_request.h"

namespace {

const int kReceiveTimeoutMs = 3000;
const int kResponseTimeoutMs = 10000;
const int kReadyTimeoutMs = 5000;
// How long the receive thread stays urgent after a search round is sent: the programs' 3-second
// search window, and a second for answers that come late.
const int kUrgentMs = 4000;

enum SocketState { SOCKET_PENDING = 0, SOCKET_BOUND = 1, SOCKET_FAILED = 2 };

}  // namespace

// The receive socket held for one sending operation: it stays open, and no other operation
// sends, until the hold ends. socket is kNoSocket when the client has none.
class CDiscoveryThread::CSocketUse {
public:
    explicit CSocketUse(CDiscoveryThread* pClient) : m_lock(pClient->m_socketLock) {
        pClient->m_readyEvent.wait_for(m_lock, std::chrono::milliseconds(kReadyTimeoutMs),
                                       [pClient] { return pClient->m_state != SOCKET_PENDING; });
        socket = pClient->m_socket;
        if (socket == kNoSocket) {
            LOG_ERROR("no socket to send from(state:%d)", pClient->m_state);
        }
    }
    SocketHandle socket = kNoSocket;

private:
    std::unique_lock<std::mutex> m_lock;
};

CDiscoveryThread::CDiscoveryThread(bool listen) : m_uuid(CreateUuidString()), m_listen(listen) {}

CDiscoveryThread::~CDiscoveryThread() {
    m_repeater.Stop();
}

CDiscoveryThread* CDiscoveryThread::GetInstance(bool listen) {
    static CDiscoveryThread* s_pInstance = [listen] {
        CDiscoveryThread* pClient = new (std::nothrow) CDiscoveryThread(listen);
        if (pClient == nullptr) {
            LOG_ERROR("new CDiscoveryThread failed");
            return pClient;
        }
        pClient->Init(nullptr);
        pClient->Start();
        return pClient;
    }();
    return s_pInstance;
}

IDiscoveryClient* GetDiscoveryClient(bool listen) {
    return CDiscoveryThread::GetInstance(listen);
}

int CDiscoveryThread::WaitReady(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_socketLock);
    m_readyEvent.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return m_state != SOCKET_PENDING; });
    switch (m_state) {
    case SOCKET_BOUND:
        return RESULT_OK;
    case SOCKET_FAILED:
        return ERR_SOCKET_BIND;
    default:
        return ERR_TIMEOUT;
    }
}

LiveState CDiscoveryThread::Live() {
    return static_cast<LiveState>(m_live.load());
}

void CDiscoveryThread::Publish(SocketHandle socket, SocketHandle listenSocket, int state) {
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        m_socket = socket;
        m_listenSocket = listenSocket;
        std::vector<LocalInterface> interfaces;
        if (listenSocket != kNoSocket && ListInterfaces(&interfaces) == RESULT_OK) {
            JoinDiscoveryGroup(listenSocket, interfaces);
        }
        m_state = state;
    }
    m_readyEvent.notify_all();
}

int CDiscoveryThread::Run() {
    // The listening socket is bound first: the client's exclusive bind then takes the next
    // free port, so that no answer to the client can reach the shared port.
    SocketHandle listenSocket = kNoSocket;
    if (m_listen && BindListenSocket(&listenSocket) != RESULT_OK) {
        LOG_WARN("live updates unavailable: port %d held by another program", kDiscoveryPort);
    }
    uint16_t port = kDiscoveryPort;
    SocketHandle socket = kNoSocket;
    if (BindClientSocket(&socket, &port) != RESULT_OK) {
        if (listenSocket != kNoSocket) {
            CloseSocket(listenSocket);
        }
        Publish(kNoSocket, kNoSocket, SOCKET_FAILED);
        WaitForStop();
        return 0;
    }
    m_port.store(port);
    if (m_receiveBuffer > 0) {
        SetReceiveBuffer(socket, m_receiveBuffer);
    }
    {
        // Receiving starts before anything can be sent, so that every answer is read with
        // the interface it came in on.
        CReceiveThread receiver(socket, MessageId(m_uuid), &m_stop, &m_wake, &m_urgentUntil,
                                &m_received);
        if (listenSocket != kNoSocket) {
            ServeWithListener(&receiver, socket, listenSocket);
        } else {
            m_live.store(m_listen ? LIVE_UNAVAILABLE : LIVE_OFF);
            Publish(socket, kNoSocket, SOCKET_BOUND);
            ServeLoop(&receiver);
        }
    }
    // Once no sender holds the sockets, they can close.
    Publish(kNoSocket, kNoSocket, SOCKET_FAILED);
    CloseSocket(socket);
    if (listenSocket != kNoSocket) {
        CloseSocket(listenSocket);
    }
    return 0;
}

void CDiscoveryThread::ServeWithListener(CReceiveThread* pReceiver, SocketHandle socket,
                                         SocketHandle listenSocket) {
    CReceiveThread listener(listenSocket, MessageId(m_uuid), &m_stop, &m_wake, &m_neverUrgent,
                            &m_heard, kReceiveQueueLimit, true);
    std::thread announcements;
    try {
        announcements = std::thread(&CDiscoveryThread::ServeAnnouncements, this, &listener);
    } catch (const std::system_error& e) {
        LOG_ERROR("create announcement thread failed(errorcode:%d)", e.code().value());
    }
    const bool live = announcements.joinable();
    m_live.store(live ? LIVE_ON : LIVE_UNAVAILABLE);
    if (live) {
        LOG_INFO("live updates on(port:%d)", kDiscoveryPort);
    }
    Publish(socket, live ? listenSocket : kNoSocket, SOCKET_BOUND);
    ServeLoop(pReceiver);
    if (announcements.joinable()) {
        announcements.join();
    }
}

void CDiscoveryThread::ServeAnnouncements(CReceiveThread* pListener) {
    CAnswerPath announcementPath(MessageId(m_uuid), PATH_ANNOUNCEMENTS);
    ReceivedDatagram datagram;
    AnswerOutcome outcome;
    while (m_stop.load() == 0) {
        if (pListener->Pop(&datagram, kReceiveTimeoutMs)) {
            announcementPath.Serve(datagram.bytes.data(), datagram.bytes.size(), datagram.arrival,
                                   &outcome);
            DeliverAnnouncement(outcome);
        } else if (pListener->Ended()) {
            WaitForStop();
        }
    }
}

void CDiscoveryThread::WaitForStop() {
    while (m_stop.load() == 0) {
        m_wake.Wait(kReceiveTimeoutMs);
    }
}

void CDiscoveryThread::ServeLoop(CReceiveThread* pReceiver) {
    CAnswerPath answerPath(MessageId(m_uuid));
    ReceivedDatagram datagram;
    AnswerOutcome outcome;
    while (m_stop.load() == 0) {
        if (pReceiver->Pop(&datagram, kReceiveTimeoutMs)) {
            answerPath.Serve(datagram.bytes.data(), datagram.bytes.size(), datagram.arrival,
                             &outcome);
            Deliver(outcome);
        } else if (pReceiver->Ended()) {
            WaitForStop();  // the socket failed: nothing more comes
        }
    }
}

int CDiscoveryThread::Stop() {
    m_repeater.Stop();
    m_subject.DetachAll();
    m_stop.store(1);
    m_wake.Set();
    return CThreadBase::Stop();
}

// Each request is rendered before the socket is held, and sent to all its destinations. The
// rounds of a search share its datagrams.
void CDiscoveryThread::JoinNewInterfaces() {
    std::lock_guard<std::mutex> guard(m_socketLock);
    std::vector<LocalInterface> interfaces;
    if (m_listenSocket != kNoSocket && ListInterfaces(&interfaces) == RESULT_OK) {
        JoinDiscoveryGroup(m_listenSocket, interfaces);
    }
}

int CDiscoveryThread::Search(uint32_t address) {
    JoinNewInterfaces();
    auto pProbe = std::make_shared<OutgoingPacket>();
    auto pKorvaneProbe = std::make_shared<OutgoingPacket>();
    if (RenderProbe(m_uuid, pProbe.get()) != RESULT_OK ||
        (address == 0 && RenderKorvaneProbe(m_uuid, pKorvaneProbe.get()) != RESULT_OK)) {
        return RESULT_OK;
    }
    if (address != 0) {
        SendSearch([pProbe, address](SocketHandle socket) {
            SendPacket(socket, *pProbe, address, nullptr);
        });
    } else {
        SendSearch([pProbe, pKorvaneProbe](SocketHandle socket) {
            SendThroughInterfaces(socket, *pProbe, kMulticastGroup);
            SendThroughInterfaces(socket, *pKorvaneProbe, kLimitedBroadcast);
        });
    }
    return RESULT_OK;
}

int CDiscoveryThread::ExactSearch(uint32_t begin, uint32_t end) {
    JoinNewInterfaces();
    auto pProbe = std::make_shared<OutgoingPacket>();
    if (RenderProbe(m_uuid, pProbe.get()) != RESULT_OK) {
        return RESULT_OK;
    }
    SendSearch(
        [pProbe, begin, end](SocketHandle socket) { SendRange(socket, *pProbe, begin, end); });
    return RESULT_OK;
}

int CDiscoveryThread::SetSearchRepeat(int copies) {
    if (copies < 1 || copies > kMaxSearchCopies) {
        LOG_ERROR("invalid param(copies:%d)", copies);
        return ERR_INVALID_PARAM;
    }
    m_searchCopies.store(copies);
    return RESULT_OK;
}

// false when the client has no socket (logged by CSocketUse). The receive thread is urgent
// from the first datagram of the round (answers come while a range is still being sent) until
// kUrgentMs after its last.
bool CDiscoveryThread::SendRound(const std::function<void(SocketHandle)>& sendRound) {
    CSocketUse use(this);
    if (use.socket == kNoSocket) {
        return false;
    }
    m_urgentUntil.store(UrgentClockMs() + kUrgentMs);
    sendRound(use.socket);
    m_urgentUntil.store(UrgentClockMs() + kUrgentMs);
    return true;
}

// The first round now; the further copies, if any, from the repeater, which drops those still
// due from an earlier search.
void CDiscoveryThread::SendSearch(const std::function<void(SocketHandle)>& sendRound) {
    if (SendRound(sendRound)) {
        m_repeater.Schedule(m_searchCopies.load(), [this, sendRound] { SendRound(sendRound); });
    }
}

int CDiscoveryThread::SetDeviceAddr(const RequestTarget& target, const UserInfo& user,
                                    const DeviceIdentity& device, const DeviceAddress& newAddr) {
    const int32_t msgSeq = ++m_msgSeq;
    OutgoingPacket request;
    const int rc = RenderSetDeviceAddr(m_uuid, msgSeq, user, device, newAddr, &request);
    return rc == RESULT_OK ? Configure(target, request, msgSeq, device.m_deviceId) : rc;
}

int CDiscoveryThread::SetDefaultPasswd(const RequestTarget& target, const DeviceIdentity& device,
                                       const CSecretText& serialCode) {
    const int32_t msgSeq = ++m_msgSeq;
    OutgoingPacket request;
    const int rc = RenderSetDefaultPasswd(m_uuid, msgSeq, device, serialCode, &request);
    return rc == RESULT_OK ? Configure(target, request, msgSeq, device.m_deviceId) : rc;
}

std::vector<LocalNet> CDiscoveryThread::LocalNetworks() {
    std::vector<LocalInterface> interfaces;
    std::vector<LocalNet> nets;
    if (ListInterfaces(&interfaces) != RESULT_OK) {
        return nets;
    }
    for (const LocalInterface& entry : interfaces) {
        nets.push_back(LocalNet{entry.address, entry.prefix});
    }
    return nets;
}

std::vector<std::string> CDiscoveryThread::StrictReturnPathInterfaces() {
    return ::StrictReturnPathInterfaces();
}

// Registers the pending entry, sends the request (by unicast to the target's address, else
// by broadcast through the target's interface or every interface) and waits for the device's
// answer.
int CDiscoveryThread::Configure(const RequestTarget& target, const OutgoingPacket& packet,
                                int32_t msgSeq, const std::string& deviceId) {
    int rc = m_messages.Register(msgSeq, deviceId, target.address);
    if (rc != RESULT_OK) {
        return rc;
    }
    {
        CSocketUse use(this);
        if (use.socket == kNoSocket) {
            rc = ERR_SOCKET_BIND;
        } else if (target.address != 0) {
            SendPacket(use.socket, packet, target.address, nullptr);
        } else if (target.localAddress != 0) {
            rc = SendThroughInterfaceOf(use.socket, packet, kLimitedBroadcast, target.localAddress);
        } else {
            SendThroughInterfaces(use.socket, packet, kLimitedBroadcast);
        }
        if (rc != RESULT_OK) {
            int ignored = 0;
            m_messages.WaitResponse(msgSeq, 0, &ignored);  // removes the entry
            return rc;
        }
    }
    int result = ERR_GENERAL;
    rc = m_messages.WaitResponse(msgSeq, kResponseTimeoutMs, &result);
    return rc == RESULT_OK ? result : ERR_TIMEOUT;
}

void CDiscoveryThread::Deliver(const AnswerOutcome& outcome) {
    if (outcome.resolved && !m_announced.TakeResolved(outcome.endpoint)) {
        LOG_DEBUG_LIMITED("resolve answer(%s) not awaited, dropped", outcome.endpoint.c_str());
        return;
    }
    for (const CDiscoveryBean& record : outcome.records) {
        m_subject.Notify(&record);
    }
    if (outcome.completes) {
        m_messages.CompleteResponse(outcome.msgSeq, outcome.deviceId, outcome.source,
                                    outcome.result);
    }
}

void CDiscoveryThread::DeliverAnnouncement(const AnswerOutcome& outcome) {
    if (!outcome.announced) {
        return;
    }
    if (m_announced.Order(outcome.endpoint, outcome.sequence) == SEQ_OLD) {
        LOG_DEBUG_LIMITED("announcement(%s instance:%u message:%u) out of order, ignored",
                          outcome.endpoint.c_str(), outcome.sequence.instanceId,
                          outcome.sequence.messageNumber);
        return;
    }
    if (outcome.resolve) {
        if (m_announced.MayResolve(outcome.endpoint, UrgentClockMs())) {
            SendResolve(outcome.endpoint, outcome.source);
        }
        return;
    }
    for (const CDiscoveryBean& record : outcome.records) {
        m_subject.Notify(&record);
    }
}

// To the device's port 3702 at the address the Hello came from: the answer relates to the
// client's message id and reaches the client socket.
void CDiscoveryThread::SendResolve(const std::string& endpoint, uint32_t address) {
    OutgoingPacket packet;
    if (RenderResolve(m_uuid, endpoint, &packet) != RESULT_OK) {
        return;
    }
    CSocketUse use(this);
    if (use.socket != kNoSocket) {
        SendPacket(use.socket, packet, address, nullptr);
    }
}
