#pragma once

// The computer's own networks as answers meet them: the networks of the interface an answer
// came in on, and the reverse-path filters that drop answers before they arrive.

#include <cstdint>
#include <string>
#include <vector>

#include "mc_observer.h"

// Every address, with its prefix, of the interface that holds localAddress (host byte order),
// the interface's addresses in the order the system lists them; empty when no interface holds
// it. The interface list is read again when it is a second old, so that answers in a burst
// share one reading.
std::vector<LocalNet> LocalNetsOf(uint32_t localAddress);

// The interface of the default route in the text of /proc/net/route (the first route to
// 0.0.0.0/0 that is up, of the lowest metric); empty when there is none.
std::string DefaultRouteInterface(const std::string& routeTable);

// Linux takes the larger of net.ipv4.conf.all.rp_filter and net.ipv4.conf.IFACE.rp_filter
// for an interface; 1 is the strict filter: an answer is dropped when the route back to its
// sender leaves by another interface.
bool IsStrictReturnPath(int allValue, int interfaceValue);

// The interfaces (of those the searches go through) whose strict reverse-path filter drops
// the answers of devices outside their networks, as the route back to such a device is the
// default route through another interface; each is logged at WARN. Without a default route
// nothing is named: such answers are dropped by a loose filter as well. Linux only; elsewhere
// none.
std::vector<std::string> StrictReturnPathInterfaces();
