// Announcements (Hello, Bye) and resolution answers: crafted envelopes through the listening
// path and the answer path of a client that has no thread and no socket, the ordering rule of
// the application sequence, and the bounds of the table that keeps it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mc_announce.h"
#include "mc_answer.h"
#include "mc_discovery.h"
#include "mc_request.h"

namespace {

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
    "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
    "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">";

const char kScopes[] =
    "onvif://www.onvif.org/hardware/IPC-1 onvif://www.onvif.org/name/Korvane "
    "onvif://www.onvif.org/serial/SN-1 onvif://www.onvif.org/macaddr/0012abcdef01";
const char kForeignScopes[] = "onvif://www.onvif.org/name/Other onvif://www.onvif.org/serial/P-1";

std::string Sequence(const char* pInstance, const char* pNumber) {
    return std::string("<d:AppSequence InstanceId=\"") + pInstance + "\" MessageNumber=\"" +
           pNumber + "\"/>";
}

// An announcement body; a null part is left out.
std::string Body(const char* pElement, const char* pEndpoint, const char* pTypes,
                 const char* pScopes, const char* pXAddrs) {
    std::string text = std::string("<d:") + pElement + ">";
    if (pEndpoint != nullptr) {
        text += std::string("<w:EndpointReference><w:Address>") + pEndpoint +
                "</w:Address></w:EndpointReference>";
    }
    if (pTypes != nullptr) {
        text += std::string("<d:Types>") + pTypes + "</d:Types>";
    }
    if (pScopes != nullptr) {
        text += std::string("<d:Scopes>") + pScopes + "</d:Scopes>";
    }
    if (pXAddrs != nullptr) {
        text += std::string("<d:XAddrs>") + pXAddrs + "</d:XAddrs>";
    }
    if (std::string(pElement) != "Bye") {
        text += "<d:MetadataVersion>1</d:MetadataVersion>";
    }
    return text + "</d:" + pElement + ">";
}

std::string Envelope(const std::string& header, const std::string& body) {
    return kHead + std::string("<e:Header>") + header + "</e:Header><e:Body>" + body +
           "</e:Body></e:Envelope>";
}

class CCollector : public IObserver<CDiscoveryBean> {
public:
    void Update(const CDiscoveryBean* pData) override { records.push_back(*pData); }
    std::vector<CDiscoveryBean> records;
};

class Announcements : public ::testing::Test {
protected:
    Announcements()
        : m_announcements(MessageId(m_client.GetUuid()), PATH_ANNOUNCEMENTS),
          m_answers(MessageId(m_client.GetUuid()), PATH_ANSWERS) {
        m_client.Attach(&m_collector);
    }
    ~Announcements() override { m_client.Detach(&m_collector); }

    int Serve(CAnswerPath& path, const std::string& envelope, AnswerOutcome* pOutcome) {
        Arrival arrival;
        arrival.sourceAddress = 0x0A000007;
        return path.Serve(envelope.data(), envelope.size(), arrival, pOutcome);
    }

    // An announcement heard and handed on as the listening thread does.
    void Hear(const std::string& header, const std::string& body) {
        AnswerOutcome outcome;
        Serve(m_announcements, Envelope(header, body), &outcome);
        m_client.DeliverAnnouncement(outcome);
    }

    CDiscoveryThread m_client;
    CAnswerPath m_announcements;
    CAnswerPath m_answers;
    CCollector m_collector;
};

// What each announcement gives on the listening path: a record like a probe match's, a Resolve
// for a Hello without XAddrs, nothing for another kind of device, a drop for a malformed one.
TEST_F(Announcements, ParsingTable) {
    const std::string longEndpoint(300, 'x');
    const struct {
        const char* name;
        std::string envelope;
        bool accepted;  // Serve returned 0
        bool announced;
        bool resolve;
        int records;
        RecordKind kind;
        const char* ip;
        uint32_t instance;
        uint32_t number;
    } cases[] = {
        {"hello",
         Envelope(Sequence("3", "7"), Body("Hello", "urn:uuid:a", "dn:NetworkVideoTransmitter",
                                           kScopes, "http://10.0.0.7/onvif/device_service")),
         true, true, false, 1, RECORD_HELLO, "10.0.0.7", 3, 7},
        {"hello without XAddrs",
         Envelope(Sequence("1", "1"),
                  Body("Hello", "urn:uuid:a", "dn:NetworkVideoTransmitter", kScopes, nullptr)),
         true, true, true, 0, RECORD_HELLO, "", 1, 1},
        {"hello of another type",
         Envelope(Sequence("1", "1"),
                  Body("Hello", "urn:uuid:p", "x:Printer", kForeignScopes, "http://10.0.0.9/")),
         true, false, false, 0, RECORD_HELLO, "", 0, 0},
        {"hello of the maker's device without types",
         Envelope(Sequence("1", "2"),
                  Body("Hello", "urn:uuid:a", nullptr, kScopes, "http://10.0.0.8/")),
         true, true, false, 1, RECORD_HELLO, "10.0.0.8", 1, 2},
        {"hello without scopes",
         Envelope(Sequence("1", "1"), Body("Hello", "urn:uuid:a", "dn:NetworkVideoTransmitter",
                                           nullptr, "http://10.0.0.7/")),
         false, false, false, 0, RECORD_HELLO, "", 0, 0},
        {"largest numbers",
         Envelope(Sequence("4294967295", "4294967295"),
                  Body("Hello", "urn:uuid:a", "dn:NetworkVideoTransmitter", kScopes,
                       "http://10.0.0.7/")),
         true, true, false, 1, RECORD_HELLO, "10.0.0.7", 4294967295u, 4294967295u},
        {"huge InstanceId",
         Envelope(Sequence("4294967296", "1"),
                  Body("Hello", "urn:uuid:a", "dn:NetworkVideoTransmitter", kScopes,
                       "http://10.0.0.7/")),
         false, false, false, 0, RECORD_HELLO, "", 0, 0},
        {"huger InstanceId",
         Envelope(Sequence("99999999999999999999999999", "1"),
                  Body("Hello", "urn:uuid:a", "dn:NetworkVideoTransmitter", kScopes,
                       "http://10.0.0.7/")),
         false, false, false, 0, RECORD_HELLO, "", 0, 0},
        {"negative MessageNumber",
         Envelope(Sequence("1", "-1"), Body("Bye", "urn:uuid:a", nullptr, nullptr, nullptr)), false,
         false, false, 0, RECORD_BYE, "", 0, 0},
        {"letters",
         Envelope(Sequence("1x", "1"), Body("Bye", "urn:uuid:a", nullptr, nullptr, nullptr)), false,
         false, false, 0, RECORD_BYE, "", 0, 0},
        {"empty InstanceId",
         Envelope(Sequence("", "1"), Body("Bye", "urn:uuid:a", nullptr, nullptr, nullptr)), false,
         false, false, 0, RECORD_BYE, "", 0, 0},
        {"no MessageNumber",
         Envelope("<d:AppSequence InstanceId=\"1\"/>",
                  Body("Bye", "urn:uuid:a", nullptr, nullptr, nullptr)),
         false, false, false, 0, RECORD_BYE, "", 0, 0},
        {"no AppSequence",
         Envelope("", Body("Hello", "urn:uuid:a", "dn:NetworkVideoTransmitter", kScopes,
                           "http://10.0.0.7/")),
         false, false, false, 0, RECORD_HELLO, "", 0, 0},
        {"bye", Envelope(Sequence("3", "8"), Body("Bye", "urn:uuid:a", nullptr, nullptr, nullptr)),
         true, true, false, 1, RECORD_BYE, "0.0.0.0", 3, 8},
        {"bye of another type",
         Envelope(Sequence("3", "8"), Body("Bye", "urn:uuid:p", "x:Printer", nullptr, nullptr)),
         true, false, false, 0, RECORD_BYE, "", 0, 0},
        {"no endpoint",
         Envelope(Sequence("1", "1"), Body("Bye", nullptr, nullptr, nullptr, nullptr)), false,
         false, false, 0, RECORD_BYE, "", 0, 0},
        {"endpoint too long",
         Envelope(Sequence("1", "1"), Body("Bye", longEndpoint.c_str(), nullptr, nullptr, nullptr)),
         false, false, false, 0, RECORD_BYE, "", 0, 0},
        {"probe matches are no announcement",
         Envelope(Sequence("1", "1"),
                  "<d:ProbeMatches>" +
                      Body("ProbeMatch", "urn:uuid:a", "dn:NetworkVideoTransmitter", kScopes,
                           "http://10.0.0.7/") +
                      "</d:ProbeMatches>"),
         false, false, false, 0, RECORD_ANSWER, "", 0, 0},
    };
    for (const auto& c : cases) {
        AnswerOutcome outcome;
        const int rc = Serve(m_announcements, c.envelope, &outcome);
        EXPECT_EQ(rc == 0, c.accepted) << c.name;
        EXPECT_EQ(outcome.announced, c.announced) << c.name;
        EXPECT_EQ(outcome.resolve, c.resolve) << c.name;
        ASSERT_EQ(outcome.records.size(), static_cast<size_t>(c.records)) << c.name;
        if (c.announced) {
            EXPECT_EQ(outcome.endpoint, "urn:uuid:a") << c.name;
            EXPECT_EQ(outcome.sequence.instanceId, c.instance) << c.name;
            EXPECT_EQ(outcome.sequence.messageNumber, c.number) << c.name;
        }
        if (c.records == 1) {
            EXPECT_EQ(outcome.records[0].m_kind, c.kind) << c.name;
            EXPECT_EQ(outcome.records[0].m_ipAddr, c.ip) << c.name;
            EXPECT_EQ(outcome.records[0].m_endpoint, "urn:uuid:a") << c.name;
        }
    }
}

// The record of a Hello is the record of the same device's probe match.
TEST_F(Announcements, HelloGivesTheRecordOfAProbeMatch) {
    AnswerOutcome hello;
    Serve(m_announcements,
          Envelope(Sequence("1", "1"), Body("Hello", "urn:uuid:a", "dn:NetworkVideoTransmitter",
                                            kScopes, "http://10.0.0.7/onvif/device_service")),
          &hello);
    AnswerOutcome answer;
    Serve(m_answers,
          Envelope("<w:RelatesTo>" + MessageId(m_client.GetUuid()) + "</w:RelatesTo>",
                   "<d:ProbeMatches>" +
                       Body("ProbeMatch", "urn:uuid:a", "dn:NetworkVideoTransmitter", kScopes,
                            "http://10.0.0.7/onvif/device_service") +
                       "</d:ProbeMatches>"),
          &answer);
    ASSERT_EQ(hello.records.size(), 1u);
    ASSERT_EQ(answer.records.size(), 1u);
    EXPECT_EQ(hello.records[0], answer.records[0]);
    EXPECT_EQ(answer.records[0].m_kind, RECORD_ANSWER);
    EXPECT_EQ(answer.records[0].m_endpoint, "urn:uuid:a");
    EXPECT_EQ(hello.records[0].m_serialNo, "SN-1");
    EXPECT_EQ(hello.records[0].m_xaddrs, answer.records[0].m_xaddrs);
}

// A ResolveMatches is taken on the answer path only, relating to the client, and reaches the
// observers only when a Resolve awaits it.
TEST_F(Announcements, ResolveMatchesOnlyWhenAwaited) {
    const std::string body = "<d:ResolveMatches>" +
                             Body("ResolveMatch", "urn:uuid:r", "dn:NetworkVideoTransmitter",
                                  kScopes, "http://10.0.0.5/onvif/device_service") +
                             "</d:ResolveMatches>";
    const std::string mine = "<w:RelatesTo>" + MessageId(m_client.GetUuid()) + "</w:RelatesTo>";
    AnswerOutcome outcome;
    EXPECT_NE(
        Serve(m_answers, Envelope("<w:RelatesTo>urn:uuid:other</w:RelatesTo>", body), &outcome), 0);
    EXPECT_NE(Serve(m_announcements, Envelope(mine, body), &outcome), 0);
    ASSERT_EQ(Serve(m_answers, Envelope(mine, body), &outcome), 0);
    EXPECT_TRUE(outcome.resolved);
    ASSERT_EQ(outcome.records.size(), 1u);
    EXPECT_EQ(outcome.records[0].m_kind, RECORD_HELLO);
    EXPECT_EQ(outcome.records[0].m_ipAddr, "10.0.0.5");

    m_client.Deliver(outcome);  // no Resolve went out for it
    EXPECT_TRUE(m_collector.records.empty());
    m_client.Announced().Order("urn:uuid:r", AppSequence{1, 1});
    ASSERT_TRUE(m_client.Announced().MayResolve("urn:uuid:r", 1000));
    m_client.Deliver(outcome);
    m_client.Deliver(outcome);  // the same answer again: taken once
    ASSERT_EQ(m_collector.records.size(), 1u);
    EXPECT_EQ(m_collector.records[0].m_ipAddr, "10.0.0.5");
}

// Per endpoint, an announcement older than the last one taken is ignored: a Bye that arrives
// after the newer Hello does not remove the device; a higher InstanceId is a restart.
TEST_F(Announcements, OrderingThroughTheClient) {
    const struct {
        const char* element;
        const char* instance;
        const char* number;
        bool delivered;
    } steps[] = {
        {"Hello", "5", "10", true}, {"Bye", "5", "9", false},    {"Hello", "5", "10", false},
        {"Bye", "5", "11", true},   {"Hello", "4", "99", false}, {"Hello", "6", "1", true},
        {"Bye", "5", "12", false},  {"Hello", "6", "2", true},
    };
    size_t delivered = 0;
    for (const auto& step : steps) {
        const std::string element = step.element;
        Hear(Sequence(step.instance, step.number),
             element == "Hello" ? Body("Hello", "urn:uuid:o", "dn:NetworkVideoTransmitter", kScopes,
                                       "http://10.0.0.3/")
                                : Body("Bye", "urn:uuid:o", nullptr, nullptr, nullptr));
        delivered += step.delivered ? 1 : 0;
        ASSERT_EQ(m_collector.records.size(), delivered)
            << step.element << " " << step.instance << "/" << step.number;
    }
    EXPECT_EQ(m_collector.records.back().m_kind, RECORD_HELLO);
}

TEST(AppSequenceRule, CompareTable) {
    const struct {
        AppSequence last;
        AppSequence next;
        SequenceVerdict verdict;
    } cases[] = {
        {{1, 1}, {1, 2}, SEQ_NEXT},
        {{1, 2}, {1, 2}, SEQ_OLD},
        {{1, 2}, {1, 1}, SEQ_OLD},
        {{1, 9}, {2, 0}, SEQ_RESTART},
        {{2, 0}, {1, 9}, SEQ_OLD},
        {{0, 0}, {4294967295u, 0}, SEQ_RESTART},
        {{4294967295u, 4294967294u}, {4294967295u, 4294967295u}, SEQ_NEXT},
        {{4294967295u, 4294967295u}, {0, 0}, SEQ_OLD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareSequence(c.last, c.next), c.verdict)
            << c.last.instanceId << "/" << c.last.messageNumber << " then " << c.next.instanceId
            << "/" << c.next.messageNumber;
    }
}

TEST(AppSequenceRule, ParseTable) {
    const struct {
        const char* instance;
        const char* number;
        bool ok;
    } cases[] = {
        {"0", "0", true},           {"4294967295", "1", true},  {"007", "1", true},
        {"4294967296", "1", false}, {"1", "4294967296", false}, {"-1", "1", false},
        {"+1", "1", false},         {" 1", "1", false},         {"1 ", "1", false},
        {"", "1", false},           {nullptr, "1", false},      {"1", nullptr, false},
        {"1.0", "1", false},        {"0x10", "1", false},
    };
    for (const auto& c : cases) {
        AppSequence sequence;
        EXPECT_EQ(ParseAppSequence(c.instance, c.number, &sequence), c.ok)
            << (c.instance ? c.instance : "null") << " " << (c.number ? c.number : "null");
    }
}

// The table keeps at most its capacity, pushing out the least recently heard endpoint; a
// pushed-out endpoint starts afresh.
TEST(AnnounceTable, BoundedByCapacity) {
    CAnnounceTable table(3);
    EXPECT_EQ(table.Order("a", {1, 1}), SEQ_FIRST);
    EXPECT_EQ(table.Order("b", {1, 1}), SEQ_FIRST);
    EXPECT_EQ(table.Order("c", {1, 1}), SEQ_FIRST);
    EXPECT_EQ(table.Order("a", {1, 2}), SEQ_NEXT);  // a heard last: b is the oldest
    EXPECT_EQ(table.Order("d", {1, 1}), SEQ_FIRST);
    EXPECT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Order("a", {1, 1}), SEQ_OLD);
    EXPECT_EQ(table.Order("b", {1, 1}), SEQ_FIRST);  // pushed out, taken afresh
    EXPECT_EQ(table.Size(), 3u);
}

// A flood of made-up endpoints keeps the table at its bound.
TEST(AnnounceTable, FloodStaysWithinTheBound) {
    CAnnounceTable table;
    for (uint32_t i = 0; i < kMaxAnnouncedEndpoints + 1000; ++i) {
        table.Order("urn:uuid:flood-" + std::to_string(i), {1, i});
    }
    EXPECT_EQ(table.Size(), kMaxAnnouncedEndpoints);
}

// One Resolve per endpoint in kResolveEveryMs, kResolvesPerSecond over all endpoints, none for
// an endpoint never heard.
TEST(AnnounceTable, ResolveBudget) {
    CAnnounceTable table;
    EXPECT_FALSE(table.MayResolve("unknown", 0));
    for (int i = 0; i <= kResolvesPerSecond; ++i) {
        table.Order("e" + std::to_string(i), {1, 1});
    }
    EXPECT_TRUE(table.MayResolve("e0", 5000));
    EXPECT_FALSE(table.MayResolve("e0", 5001));
    for (int i = 1; i < kResolvesPerSecond; ++i) {
        EXPECT_TRUE(table.MayResolve("e" + std::to_string(i), 5100)) << i;
    }
    const std::string last = "e" + std::to_string(kResolvesPerSecond);
    EXPECT_FALSE(table.MayResolve(last, 5200));  // the second's budget is spent
    EXPECT_TRUE(table.MayResolve(last, 6000));
    EXPECT_FALSE(table.MayResolve("e0", 5000 + kResolveEveryMs - 1));
    EXPECT_TRUE(table.MayResolve("e0", 5000 + kResolveEveryMs));
    EXPECT_TRUE(table.TakeResolved("e0"));
    EXPECT_FALSE(table.TakeResolved("e0"));
    EXPECT_FALSE(table.TakeResolved("unknown"));
}

}  // namespace
