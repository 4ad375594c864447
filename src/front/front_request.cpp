#include "front/front_request.h"

#include "common/common_error.h"
#include "common/common_log.h"
#include "common/common_util.h"
#include "front/front_address.h"
#include "front/front_strings.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace {

const char kAdminUser[] = "admin";

// Waits for the record of one device at one address.
class CAnswerWatch : public IObserver<CDiscoveryBean> {
public:
    CAnswerWatch(const DeviceIdentity& device, std::string address)
        : m_device(device), m_address(std::move(address)) {}

    void Update(const CDiscoveryBean* pData) override {
        if (pData->m_ipAddr != m_address || pData->m_serialNo != m_device.m_serialNo ||
            pData->m_macAddr != m_device.m_deviceId) {
            return;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_answered = true;
        m_event.notify_all();
    }

    bool Wait(int windowMs) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_event.wait_for(guard, std::chrono::milliseconds(windowMs),
                                [this]() { return m_answered; });
    }

private:
    const DeviceIdentity m_device;
    const std::string m_address;
    std::mutex m_lock;
    std::condition_variable m_event;
    bool m_answered = false;
};

}  // namespace

int MakeOperator(const CSecretText& password, UserInfo& user) {
    // Text2CipherString has logged its refusal, and left the code as it was.
    if (Text2CipherString(password, user.m_authCode) != RESULT_OK) {
        return ERR_INVALID_PARAM;
    }
    user.m_userName = kAdminUser;
    return RESULT_OK;
}

DeviceIdentity MakeDeviceIdentity(const CDiscoveryBean& device) {
    return DeviceIdentity{device.m_serialNo, device.m_macAddr};
}

DeviceAddress MakeDeviceAddress(uint32_t ip, uint32_t mask, uint32_t gateway) {
    return DeviceAddress{HostToIpText(ip), HostToIpText(mask), HostToIpText(gateway)};
}

int MakeAddressRequest(IDiscoveryClient* pClient, const RequestTarget& target,
                       const CDiscoveryBean& record, const CSecretText& password,
                       const DeviceAddress& newAddr, DeviceRequest* pRequest) {
    auto pUser = std::make_shared<UserInfo>();
    const int ret = MakeOperator(password, *pUser);
    if (ret != RESULT_OK) {
        return ret;
    }
    const DeviceIdentity device = MakeDeviceIdentity(record);
    *pRequest = [pClient, target, pUser, device, newAddr]() {
        return pClient->SetDeviceAddr(target, *pUser, device, newAddr);
    };
    return RESULT_OK;
}

DeviceRequest MakePasswordRequest(IDiscoveryClient* pClient, const RequestTarget& target,
                                  const CDiscoveryBean& record, CSecretText serialCode) {
    auto pSerialCode = std::make_shared<const CSecretText>(std::move(serialCode));
    const DeviceIdentity device = MakeDeviceIdentity(record);
    return [pClient, target, device, pSerialCode]() {
        return pClient->SetDefaultPasswd(target, device, *pSerialCode);
    };
}

bool DeviceAnswersAt(IDiscoveryClient* pClient, const DeviceIdentity& device, uint32_t address,
                     int windowMs) {
    CAnswerWatch watch(device, HostToIpText(address));
    pClient->Attach(&watch);
    pClient->Search(address);
    const bool answered = watch.Wait(windowMs);
    pClient->Detach(&watch);
    LOG_INFO("device(%s) %s at(%s)", device.m_serialNo.c_str(),
             answered ? "answers" : "does not answer", HostToIpText(address).c_str());
    return answered;
}

std::string AddressChangeText(int result, bool answers, const DeviceAddress& newAddr) {
    if (result != RESULT_OK) {
        return GetErrMsg(result);
    }
    return FormatResTextWith(answers ? IDS_ADDRESS_ANSWERS : IDS_ADDRESS_SILENT,
                             {newAddr.m_ipAddr, newAddr.m_mask, newAddr.m_gateway});
}
