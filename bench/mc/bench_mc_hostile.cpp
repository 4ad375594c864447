// What hostile datagrams cost the discovery client, and how long they hold up a real answer.
// No network.
//
// Each kind of hostile datagram is as large as UDP carries (65,507 bytes) or as the envelope
// guards admit, and carries the client's message id in its RelatesTo, as an attacker who hears
// the probe on the segment writes it (datagrams without the id never reach the parser). Each is
// served from memory through the client's answer path, CAnswerPath::Serve, which every parsing
// thread calls, and its records go into a device list by the device-list rule. Printed per
// kind, in the locale C (code set ASCII, as scripts and services run) and in C.UTF-8:
//
//   - the CPU time of one datagram (mean of 3 to 50, as 1 s of CPU allows);
//   - the delay of a real answer's record in a flood of that kind at 100 Mbit/s. A parsing
//     thread serves datagrams in arrival order, so a real answer waits for those that came
//     before it. The flood lasts 2 s with one real answer every 100 ms; the figure is the
//     longest time from a real answer's arrival to its record, worked out from the measured
//     costs and each datagram's size on the wire (UDP, IP fragments, Ethernet framing). A
//     flood of several kinds holds a real answer up no longer than one of its costliest kind.
//
//   bench_mc_hostile [--runs N] [KIND...]   (all kinds when none is named)
//
// --runs N serves each datagram exactly N times; for instruction counts, which a shared machine
// does not disturb, under callgrind:
//   valgrind --tool=callgrind --toggle-collect='CAnswerPath::Serve*' bench_mc_hostile --runs 2 K

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench_answers.h"
#include "common/common_util.h"
#include "front/front_device_list.h"
#include "mc_answer.h"

namespace {

const size_t kMaxUdpPayload = 65507;
const double kLinkBitsPerSecond = 100e6;
const double kFloodSeconds = 2.0;
const double kRealAnswerEverySeconds = 0.1;
const double kCpuBudgetUs = 1e6;  // per kind and locale

// CPU time of this thread: a shared machine stretches the wall clock, hardly this.
double ThreadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

// Bytes a datagram takes on an Ethernet link: IP fragments of at most 1,480 bytes of UDP, each
// with IP (20) and Ethernet (38, preamble and gap included) framing, and 84 at least.
double WireBytes(size_t payload) {
    const size_t udp = payload + 8;
    const size_t frames = std::max<size_t>(1, (udp + 1479) / 1480);
    return std::max(84.0, static_cast<double>(udp + frames * (20 + 38)));
}

// A tns:ProbeMatches for the client with one match: more envelope attributes, more header
// blocks, more content in the match (before its scopes) and the scopes are given.
struct Parts {
    std::string envelopeAttributes;
    std::string header;
    std::string inMatch;
    std::string scopes;
};

std::string Answer(const std::string& relatesTo, const Parts& parts) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"" +
           parts.envelopeAttributes +
           "><SOAP-ENV:Header><wsa:MessageID>urn:uuid:5a1e0000-0000-4000-8000-000000000001"
           "</wsa:MessageID><wsa:RelatesTo>" +
           relatesTo + "</wsa:RelatesTo>" + parts.header +
           "</SOAP-ENV:Header><SOAP-ENV:Body><tns:ProbeMatches><tns:ProbeMatch>"
           "<wsa:EndpointReference><wsa:Address>urn:uuid:1</wsa:Address>"
           "</wsa:EndpointReference>" +
           parts.inMatch + "<tns:Scopes>" + parts.scopes +
           "</tns:Scopes><tns:XAddrs>http://198.19.0.1/onvif/device_service</tns:XAddrs>"
           "</tns:ProbeMatch></tns:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Room left in a datagram for more bytes than those of the answer.
size_t Room(const std::string& relatesTo, const Parts& parts) {
    const size_t size = Answer(relatesTo, parts).size();
    return size < kMaxUdpPayload ? kMaxUdpPayload - size : 0;
}

// unit repeated as often as it fits in `room` bytes.
std::string Fill(const std::string& unit, size_t room) {
    std::string text;
    while (text.size() + unit.size() <= room) {
        text += unit;
    }
    return text;
}

// A hardware scope of `unit` repeated to fill the datagram.
std::string HardwareFill(const std::string& id, const std::string& unit) {
    Parts parts;
    parts.scopes = "onvif://www.onvif.org/name/x onvif://www.onvif.org/hardware/";
    parts.scopes += Fill(unit, Room(id, parts));
    return Answer(id, parts);
}

// Start tags of a datagram: '<' before anything but '/', '?' and '!'.
size_t StartTags(const std::string& datagram) {
    size_t count = 0;
    for (size_t at = datagram.find('<'); at != std::string::npos; at = datagram.find('<', at + 1)) {
        count += at + 1 < datagram.size() &&
                 std::string("/?!").find(datagram[at + 1]) == std::string::npos;
    }
    return count;
}

// `count` namespace declarations in all on the envelope (its own three and more), then header
// blocks, each named with the first of the added prefixes (the toolkit walks the declarations
// made after it to resolve the name, once for each of the fifteen header members that it
// tries), to fill the datagram or until it holds `maxTags` start tags; text fills the rest.
std::string NamespacesUsed(const std::string& id, int count, size_t maxTags) {
    Parts parts;
    for (int i = 0; i < count - 3; ++i) {
        parts.envelopeAttributes +=
            " xmlns:p" + std::to_string(i) + "=\"urn:x-ns:" + std::to_string(i) + "\"";
    }
    const std::string block = "<p0:a/>";
    const size_t tags = StartTags(Answer(id, parts));
    const size_t blocks = maxTags > tags ? maxTags - tags : 0;
    parts.header = Fill(block, std::min(Room(id, parts), blocks * block.size()));
    parts.scopes = std::string(Room(id, parts), 'x');
    return Answer(id, parts);
}

struct HostileKind {
    const char* pName;
    std::function<std::string(const std::string& id)> make;
};

std::vector<HostileKind> Kinds() {
    return {
        {"real_answer",
         [](const std::string& id) {
             return ProbeMatchesAnswer(id, 0);
         }},
        {"empty",
         [](const std::string&) {
             return std::string();
         }},
        {"hardware_unmappable",  // UTF-8 that an ASCII code set lacks
         [](const std::string& id) {
             return HardwareFill(id, "\xc3\xa9");
         }},
        {"hardware_invalid",  // bytes that are no UTF-8 at all
         [](const std::string& id) {
             return HardwareFill(id, "\xff");
         }},
        {"hardware_charref",  // the character written as a reference
         [](const std::string& id) {
             return HardwareFill(id, "&#233;");
         }},
        // As many header blocks as fit, and as the guard of declarations times start tags
        // (131,072) admits.
        {"namespaces_500",
         [](const std::string& id) {
             return NamespacesUsed(id, 500, 65536);
         }},
        {"namespaces_64",
         [](const std::string& id) {
             return NamespacesUsed(id, 64, 65536);
         }},
        {"namespaces_64_bound",
         [](const std::string& id) {
             return NamespacesUsed(id, 64, 131072 / 64);
         }},
        {"namespaces_14_bound",
         [](const std::string& id) {
             return NamespacesUsed(id, 14, 131072 / 14);
         }},
        {"attributes",  // distinct names, as many as the guards admit
         [](const std::string& id) {
             const int count = 500;
             Parts parts;
             parts.inMatch = "<x/>";
             const std::string value(Room(id, parts) / count - 12, 'v');
             parts.inMatch = "<x";
             for (int i = 0; i < count; ++i) {
                 parts.inMatch += " a" + std::to_string(i) + "=\"" + value + "\"";
             }
             parts.inMatch += "/>";
             return Answer(id, parts);
         }},
        {"nesting",  // unknown elements, as deep as the datagram holds
         [](const std::string& id) {
             Parts parts;
             const size_t depth = Room(id, parts) / 7;
             for (size_t i = 0; i < depth; ++i) {
                 parts.inMatch += "<a>";
             }
             for (size_t i = 0; i < depth; ++i) {
                 parts.inMatch += "</a>";
             }
             return Answer(id, parts);
         }},
        {"header_blocks",  // unknown header blocks side by side
         [](const std::string& id) {
             Parts parts;
             parts.header = Fill("<wsa:a/>", Room(id, parts));
             return Answer(id, parts);
         }},
        {"match_elements",  // unknown elements in the match side by side
         [](const std::string& id) {
             Parts parts;
             parts.inMatch = Fill("<a/>", Room(id, parts));
             return Answer(id, parts);
         }},
        {"scopes",  // scope items without any of the five prefixes
         [](const std::string& id) {
             Parts parts;
             parts.scopes = Fill("onvif://www.onvif.org/location/x ", Room(id, parts));
             return Answer(id, parts);
         }},
        {"matches",  // made-up devices, as many as fit
         [](const std::string& id) {
             const std::string start =
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                 "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
                 "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
                 "xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">"
                 "<SOAP-ENV:Header><wsa:RelatesTo>" +
                 id + "</wsa:RelatesTo></SOAP-ENV:Header><SOAP-ENV:Body><tns:ProbeMatches>";
             const std::string end = "</tns:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
             std::string matches;
             for (int i = 0;; ++i) {
                 const std::string match =
                     "<tns:ProbeMatch><tns:Scopes>onvif://www.onvif.org/serial/" +
                     std::to_string(i) +
                     "</tns:Scopes><tns:XAddrs>http://198.19.0.1/</tns:XAddrs></tns:ProbeMatch>";
                 if (start.size() + matches.size() + match.size() + end.size() > kMaxUdpPayload) {
                     break;
                 }
                 matches += match;
             }
             return start + matches + end;
         }},
        {"text",  // one long text of entity references
         [](const std::string& id) {
             Parts parts;
             parts.scopes = "onvif://www.onvif.org/name/";
             parts.scopes += Fill("&amp;", Room(id, parts));
             return Answer(id, parts);
         }},
    };
}

// Serves the datagram `runs` times, or when runs is 0 until the CPU budget is spent (3 times
// at least, 50 at most), listing its records; the mean CPU time.
double CostUs(CAnswerPath* pPath, CDeviceList* pList, const std::string& datagram, int runs) {
    Arrival arrival;
    AnswerOutcome outcome;
    double spent = 0;
    int served = 0;
    while (runs > 0 ? served < runs : served < 3 || (served < 50 && spent < kCpuBudgetUs)) {
        const double start = ThreadCpuMicroseconds();
        pPath->Serve(datagram.data(), datagram.size(), arrival, &outcome);
        for (const CDiscoveryBean& record : outcome.records) {
            pList->Add(record);
        }
        spent += ThreadCpuMicroseconds() - start;
        ++served;
    }
    return spent / served;
}

// The longest delay of a real answer's record, in milliseconds, when one parsing thread serves
// in arrival order a flood of hostile datagrams of the given size and cost at full link speed,
// with a real answer every kRealAnswerEverySeconds.
double WorstDelayMs(size_t hostileBytes, double hostileUs, double realUs) {
    const double hostileGap = WireBytes(hostileBytes) * 8 / kLinkBitsPerSecond;
    double nextHostile = 0;
    double nextReal = kRealAnswerEverySeconds / 2;
    double busyUntil = 0;  // when the parsing thread is done with what arrived so far
    double worst = 0;
    while (nextHostile < kFloodSeconds || nextReal < kFloodSeconds) {
        if (nextHostile <= nextReal) {
            busyUntil = std::max(busyUntil, nextHostile) + hostileUs / 1e6;
            nextHostile += hostileGap;
        } else {
            busyUntil = std::max(busyUntil, nextReal) + realUs / 1e6;
            worst = std::max(worst, busyUntil - nextReal);
            nextReal += kRealAnswerEverySeconds;
        }
    }
    return worst * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 0;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            names.emplace_back(argv[i]);
        }
    }
    const CMessageIds ids(CreateUuidString());
    uint64_t generation = 0;
    const std::string id = ids.Search(&generation);
    CAnswerPath answerPath(&ids);
    const std::string real = ProbeMatchesAnswer(id, 0);
    const char* const locales[] = {"C", "C.UTF-8"};
    std::printf("%-20s %6s | %-24s | %-24s\n", "", "", "locale C", "locale C.UTF-8");
    std::printf("%-20s %6s | %11s %12s | %11s %12s\n", "kind", "bytes", "us/datagram", "delay ms",
                "us/datagram", "delay ms");
    for (const HostileKind& kind : Kinds()) {
        if (!names.empty() && std::find(names.begin(), names.end(), kind.pName) == names.end()) {
            continue;
        }
        const std::string datagram = kind.make(id);
        double cpuUs[2] = {};
        double delayMs[2] = {};
        for (int l = 0; l < 2; ++l) {
            if (std::setlocale(LC_ALL, locales[l]) == nullptr) {
                std::fprintf(stderr, "locale %s not available\n", locales[l]);
                return 1;
            }
            CDeviceList list;
            const double realUs = CostUs(&answerPath, &list, real, runs);
            cpuUs[l] = CostUs(&answerPath, &list, datagram, runs);
            delayMs[l] = WorstDelayMs(datagram.size(), cpuUs[l], realUs);
        }
        std::printf("%-20s %6zu | %11.1f %12.1f | %11.1f %12.1f\n", kind.pName, datagram.size(),
                    cpuUs[0], delayMs[0], cpuUs[1], delayMs[1]);
        std::fflush(stdout);
    }
    return 0;
}
