#pragma once

// The parts of a configuration request as both programs build them from what the user gave.

#include <cstdint>
#include <functional>
#include <string>

#include "mc/mc_client.h"

// The operator of an address change: user "admin" and the scrambled password (narrow text).
// 0, or ERR_INVALID_PARAM when the scrambler cannot take the password (longer than 127 bytes): such
// a password is refused rather than sent as an empty code. user is set only on success.
int MakeOperator(const CSecretText& password, UserInfo& user);

// The device a request is for, as its record holds it (the MAC text as the device sent it).
DeviceIdentity MakeDeviceIdentity(const CDiscoveryBean& device);

// New settings from host-order addresses.
DeviceAddress MakeDeviceAddress(uint32_t ip, uint32_t mask, uint32_t gateway);

// A device command's request as a worker runs it: it blocks for up to 10 s and returns the
// client's result.
using DeviceRequest = std::function<int()>;

// Edit Network Address for the device of a record, with the confirmed settings. 0 and
// *pRequest set, or ERR_INVALID_PARAM when the password cannot be scrambled (nothing is to be
// sent). The scrambled password lives in the request only, shared by its copies, and is wiped with
// the last of them.
int MakeAddressRequest(IDiscoveryClient* pClient, const RequestTarget& target,
                       const CDiscoveryBean& record, const CSecretText& password,
                       const DeviceAddress& newAddr, DeviceRequest* pRequest);

// Restore Device Password for the device of a record; the serial code lives in the request,
// as the password does in MakeAddressRequest's.
DeviceRequest MakePasswordRequest(IDiscoveryClient* pClient, const RequestTarget& target,
                                  const CDiscoveryBean& record, CSecretText serialCode);

// Most time a changed device has to answer a probe at its new address.
const int kConfirmWindowMs = 3000;

// Whether the device answers a probe at the address within windowMs: a "Succeed" may come from
// any host of the segment, the device's own answer at its new address cannot. Blocks; attaches
// an observer of its own to the client for the time.
bool DeviceAnswersAt(IDiscoveryClient* pClient, const DeviceIdentity& device, uint32_t address,
                     int windowMs);

// What the user is told of an address change: the result's text, or for a success whether the
// device answers at its new address, with the settings that were sent.
std::string AddressChangeText(int result, bool answers, const DeviceAddress& newAddr);
