#pragma once

// The discovery client as the front ends (the window, the command line) use it. Nothing of
// the client's internals or of the SOAP toolkit shows here; tests and tools hand the front
// ends a fake of their own through the same interface.

#include <cstdint>
#include <string>
#include <vector>

#include "common/common_secret.h"
#include "mc/mc_observer.h"

// Operator of a configuration request: user name and authentication code (the scrambled
// password, wiped with the record).
struct UserInfo {
    std::string m_userName;
    CSecretText m_authCode;
};

// Target device of a configuration request: serial number and device id (its MAC text).
struct DeviceIdentity {
    std::string m_serialNo;
    std::string m_deviceId;
};

// New network settings, dotted-decimal texts.
struct DeviceAddress {
    std::string m_ipAddr;
    std::string m_mask;
    std::string m_gateway;
};

// Where a configuration request goes: by unicast to the device's address, or by broadcast,
// where the serial number and MAC in the request pick the device. An address alone (host
// byte order) is a target: 0 is the broadcast through every interface.
struct RequestTarget {
    RequestTarget(uint32_t unicastAddress = 0) : address(unicastAddress) {}
    // The broadcast through the one interface that holds localAddress, an address of this
    // computer (host byte order): for a device whose address others use too.
    static RequestTarget Through(uint32_t localAddress) {
        RequestTarget target;
        target.localAddress = localAddress;
        return target;
    }

    uint32_t address = 0;       // unicast; 0: broadcast
    uint32_t localAddress = 0;  // broadcast through this address's interface; 0: every one

    friend bool operator==(const RequestTarget& a, const RequestTarget& b) {
        return a.address == b.address && a.localAddress == b.localAddress;
    }
    friend bool operator!=(const RequestTarget& a, const RequestTarget& b) { return !(a == b); }
};

// Live updates: whether the client hears the announcements (Hello, Bye) that devices multicast
// to the discovery port, as records of kind RECORD_HELLO and RECORD_BYE beside the answers.
enum LiveState {
    LIVE_OFF = 0,          // not asked for (GetDiscoveryClient(false)), or the client not ready
    LIVE_ON = 1,           // listening on port 3702 of every interface
    LIVE_UNAVAILABLE = 2,  // another program holds port 3702 for itself: answers only
};

// Most copies of each probe that a search sends (SetSearchRepeat).
const int kMaxSearchCopies = 5;

// Addresses are host byte order. Attach, Detach and the searches are called from the front
// end's own thread; the configuration requests block for up to 10 s and run on a worker.
class IDiscoveryClient {
public:
    virtual ~IDiscoveryClient() = default;

    // Device records reach attached observers on the client's threads, one at a time. 0,
    // ERR_INVALID_PARAM (null), ERR_ALREADY_ATTACHED (already attached) or ERR_NOT_FOUND (Detach of
    // an observer that is not attached).
    virtual int Attach(IObserver<CDiscoveryBean>* pObserver) = 0;
    virtual int Detach(IObserver<CDiscoveryBean>* pObserver) = 0;

    // Probes every address of the inclusive range [begin, end]. Returns 0.
    virtual int ExactSearch(uint32_t begin, uint32_t end) = 0;
    // address 0: multicast probe and vendor broadcast probe through every interface;
    // otherwise one unicast probe to that address. Returns 0.
    virtual int Search(uint32_t address) = 0;
    // For lossy links: every later search sends its probes `copies` times (1 to
    // kMaxSearchCopies; 1 unless set), the same datagrams, the first at once and the others
    // within 1.75 s from a thread of the client's, so a search still returns at once. Copies
    // still due when the client stops, or when the next search starts, are not sent. 0, or
    // ERR_INVALID_PARAM for a count out of range.
    virtual int SetSearchRepeat(int copies) = 0;

    // 0 when the device confirmed, ERR_TIMEOUT without a matching answer within 10,000 ms,
    // ERR_SOCKET_BIND when the client has no socket, ERR_NO_MEMORY (at once, nothing sent) when
    // the request would not fit one datagram, ERR_NOT_FOUND (at once, nothing sent) when no
    // interface holds the target's local address (ERR_GENERAL or ERR_IO when the interfaces
    // cannot be read or that send fails), else the code converted from the device's result
    // (ERR_DEVICE_BASE..ERR_DEVICE_LAST, ERR_GENERAL).
    virtual int SetDeviceAddr(const RequestTarget& target, const UserInfo& user,
                              const DeviceIdentity& device, const DeviceAddress& newAddr) = 0;
    virtual int SetDefaultPasswd(const RequestTarget& target, const DeviceIdentity& device,
                                 const CSecretText& serialCode) = 0;

    // The computer's IPv4 networks (loopback aside), in the order of its interfaces.
    virtual std::vector<LocalNet> LocalNetworks() = 0;

    // Called as a search starts: the interfaces whose strict reverse-path filter (Linux
    // rp_filter 1) drops the answers of devices outside their networks, each logged at WARN;
    // empty on other systems.
    virtual std::vector<std::string> StrictReturnPathInterfaces() = 0;

    // Waits up to timeoutMs for the client's socket: 0 once bound, ERR_SOCKET_BIND when no port
    // could be bound, ERR_TIMEOUT when the client has not got that far.
    virtual int WaitReady(int timeoutMs) = 0;
    // Whether announcements reach the observers; final once WaitReady has returned 0. Each
    // search also joins the interfaces that came up since the client started. Announced
    // records reach the observers attached at the time, between searches too: an observer
    // that wants them stays attached.
    virtual LiveState Live() = 0;
    // Detaches every observer and ends the client's thread.
    virtual int Stop() = 0;
};

// The single client of the process: the first call creates it and starts its thread, listening
// for announcements when listen is true (later calls do not change that). Null when it cannot
// be created.
IDiscoveryClient* GetDiscoveryClient(bool listen = false);
