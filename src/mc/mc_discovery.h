#pragma once

// The discovery client's implementation, internal to src/mc: the front ends reach it through
// mc_client.h. It finds devices by probe, hands each device record to its observers, and sends
// the two configuration requests. No SOAP toolkit type appears here.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/common_thread.h"
#include "mc_announce.h"
#include "mc_answer.h"
#include "mc_client.h"
#include "mc_message_table.h"
#include "mc_net.h"
#include "mc_observer.h"
#include "mc_repeat.h"
#include "mc_receive.h"

struct OutgoingPacket;

class CDiscoveryThread : public IDiscoveryClient, public CThreadBase {
public:
    // The single client; the first call creates it (listening for announcements when listen
    // is true) and starts its thread.
    static CDiscoveryThread* GetInstance(bool listen = false);

    int Attach(IObserver<CDiscoveryBean>* pObserver) override {
        return m_subject.Attach(pObserver);
    }
    int Detach(IObserver<CDiscoveryBean>* pObserver) override {
        return m_subject.Detach(pObserver);
    }

    int ExactSearch(uint32_t begin, uint32_t end) override;
    int Search(uint32_t address) override;
    int SetSearchRepeat(int copies) override;
    int SetDeviceAddr(const RequestTarget& target, const UserInfo& user,
                      const DeviceIdentity& device, const DeviceAddress& newAddr) override;
    int SetDefaultPasswd(const RequestTarget& target, const DeviceIdentity& device,
                         const CSecretText& serialCode) override;
    std::vector<std::string> StrictReturnPathInterfaces() override;
    std::vector<LocalNet> LocalNetworks() override;
    int WaitReady(int timeoutMs) override;
    LiveState Live() override;
    // Detaches every observer and ends the thread (both bases' Stop).
    int Stop() override;

    // Hands on what one datagram gave: its records to the observers, its configuration answer
    // to the pending request. The discovery thread calls it for each datagram, in arrival
    // order.
    void Deliver(const AnswerOutcome& outcome);
    // Hands on what one announcement gave, in the order of its sender's sequence: its record
    // to the observers, or a Resolve to its sender for a Hello without XAddrs. The listening
    // thread calls it for each datagram heard, in arrival order.
    void DeliverAnnouncement(const AnswerOutcome& outcome);

    // The client port, once the thread has chosen it (3702 before).
    uint16_t GetPort() const { return m_port.load(); }
    const std::string& GetUuid() const { return m_uuid; }
    CMessageTable& Messages() { return m_messages; }
    // What the receive thread did with the datagrams it read.
    const ReceiveCounters& Received() const { return m_received; }
    // What the listening socket's receive thread did with the datagrams it heard.
    const ReceiveCounters& Heard() const { return m_heard; }
    // The endpoints whose announcements are ordered.
    CAnnounceTable& Announced() { return m_announced; }
    // For measurements only: the receive buffer as the kernel reports it, set before Start
    // (0, the default: the client's own 2 MiB request).
    void SetReceiveBufferForMeasurement(int reportedBytes) { m_receiveBuffer = reportedBytes; }

    // listen: bind the listening socket (port 3702, shared) before the client socket and hand
    // the devices' announcements to the observers.
    explicit CDiscoveryThread(bool listen = false);
    ~CDiscoveryThread() override;
    CDiscoveryThread(const CDiscoveryThread&) = delete;
    CDiscoveryThread& operator=(const CDiscoveryThread&) = delete;

    int Run() override;

private:
    class CSocketUse;
    // The client socket and the listening socket (kNoSocket: none), for the senders; a
    // listening socket joins the group on every interface.
    void Publish(SocketHandle socket, SocketHandle listenSocket, int state);
    // Parses each datagram the receiver queued and hands on what it gave, until Stop.
    void ServeLoop(CReceiveThread* pReceiver);
    // The same for the listening socket's datagrams, on a thread of its own.
    void ServeAnnouncements(CReceiveThread* pListener);
    // The listening thread's part of Run, around ServeLoop: its receiver and parser.
    void ServeWithListener(CReceiveThread* pReceiver, SocketHandle socket,
                           SocketHandle listenSocket);
    void SendResolve(const std::string& endpoint, uint32_t address);
    // Interfaces that came up since the client started (or since the last search) join the
    // group, as each search starts.
    void JoinNewInterfaces();
    void WaitForStop();
    int Configure(const RequestTarget& target, const OutgoingPacket& packet, int32_t msgSeq,
                  const std::string& deviceId);
    // One round of a search: sendRound gets the socket.
    bool SendRound(const std::function<void(SocketHandle)>& sendRound);
    void SendSearch(const std::function<void(SocketHandle)>& sendRound);

    CNetworkUse m_network;  // first in, last out: sockets work while the client lives
    CSubject<CDiscoveryBean> m_subject;
    std::atomic<int> m_stop{0};
    std::atomic<int64_t> m_urgentUntil{0};  // the receive thread's urgency deadline
    std::atomic<int32_t> m_msgSeq{10000};
    std::atomic<uint16_t> m_port{3702};
    std::string m_uuid;
    CMessageTable m_messages;
    ReceiveCounters m_received;
    int m_receiveBuffer = 0;

    // Live updates: asked for, and what came of it (LiveState); the listening socket's
    // counters, its receive thread's urgency (never: a flood of announcements must not take a
    // core at real-time priority) and the order of the announcements.
    const bool m_listen;
    std::atomic<int> m_live{LIVE_OFF};
    ReceiveCounters m_heard;
    std::atomic<int64_t> m_neverUrgent{0};
    CAnnounceTable m_announced;

    // The receive endpoint's socket, through which every request also leaves: a sending
    // operation holds m_socketLock while it sends, and the thread closes the socket under it.
    // m_state: 0 before the bind, 1 bound, 2 the bind failed.
    std::mutex m_socketLock;
    std::condition_variable m_readyEvent;
    int m_state = 0;
    SocketHandle m_socket = kNoSocket;
    SocketHandle m_listenSocket = kNoSocket;
    CWakeEvent m_wake;  // wakes both threads for Stop

    // Copies of each search's round, and the thread that sends all but the first.
    std::atomic<int> m_searchCopies{1};
    CRepeater m_repeater;
};
