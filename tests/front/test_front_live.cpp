// Live updates: what each record means against the devices known so far, and the texts.

#include <gtest/gtest.h>

#include <string>

#include "front/front_live.h"

namespace {

CDiscoveryBean Device(RecordKind kind, const char* pEndpoint, const char* pIp,
                      const char* pVersion = "V1") {
    CDiscoveryBean record;
    record.m_kind = kind;
    record.m_endpoint = pEndpoint;
    record.m_ipAddr = pIp;
    record.m_serialNo = "SN-1";
    record.m_macAddr = "0012abcdef01";
    record.m_version = pVersion;
    return record;
}

// A sequence of records, each with the event it must give, against one list.
TEST(LiveDevices, ClassificationTable) {
    const struct {
        const char* name;
        CDiscoveryBean record;
        LiveEvent event;
        const char* previous;
    } steps[] = {
        {"bye of an unknown device", Device(RECORD_BYE, "urn:a", "0.0.0.0"), LIVE_EVENT_NONE, ""},
        {"first answer", Device(RECORD_ANSWER, "urn:a", "10.0.0.7"), LIVE_EVENT_ANSWER, ""},
        {"the same answer again", Device(RECORD_ANSWER, "urn:a", "10.0.0.7"), LIVE_EVENT_NONE, ""},
        {"an answer with new fields", Device(RECORD_ANSWER, "urn:a", "10.0.0.7", "V2"),
         LIVE_EVENT_ANSWER, ""},
        {"hello at the same address", Device(RECORD_HELLO, "urn:a", "10.0.0.7", "V2"),
         LIVE_EVENT_HELLO, ""},
        {"hello at another address", Device(RECORD_HELLO, "urn:a", "10.0.0.8", "V2"),
         LIVE_EVENT_MOVED, "10.0.0.7"},
        {"bye", Device(RECORD_BYE, "urn:a", "0.0.0.0"), LIVE_EVENT_BYE, ""},
        {"a second bye", Device(RECORD_BYE, "urn:a", "0.0.0.0"), LIVE_EVENT_NONE, ""},
        {"back with an answer", Device(RECORD_ANSWER, "urn:a", "10.0.0.8", "V2"), LIVE_EVENT_ANSWER,
         ""},
        {"answer at another address", Device(RECORD_ANSWER, "urn:a", "10.0.0.9", "V2"),
         LIVE_EVENT_MOVED, "10.0.0.8"},
        {"another device's hello", Device(RECORD_HELLO, "urn:b", "10.0.0.9"), LIVE_EVENT_HELLO, ""},
        {"an answer without endpoint", Device(RECORD_ANSWER, "", "10.0.0.20"), LIVE_EVENT_ANSWER,
         ""},
        {"the same device without endpoint", Device(RECORD_ANSWER, "", "10.0.0.21"),
         LIVE_EVENT_MOVED, "10.0.0.20"},
    };
    CLiveDevices devices;
    for (const auto& step : steps) {
        std::string previous;
        EXPECT_EQ(devices.Classify(step.record, "14:02:11", &previous), step.event) << step.name;
        EXPECT_EQ(previous, step.previous) << step.name;
    }
    EXPECT_EQ(devices.Size(), 3u);
    EXPECT_EQ(devices.LeftCount(), 0u);
}

// A device that left stays known, as left, with the time of its Bye, until its next record.
TEST(LiveDevices, LeftDeviceKeepsItsRecord) {
    CLiveDevices devices;
    std::string previous;
    devices.Classify(Device(RECORD_HELLO, "urn:a", "10.0.0.7"), "14:00:00", &previous);
    devices.Classify(Device(RECORD_BYE, "urn:a", "0.0.0.0"), "14:02:11", &previous);
    const CLiveDevices::Known* pKnown = devices.Find(Device(RECORD_BYE, "urn:a", "0.0.0.0"));
    ASSERT_NE(pKnown, nullptr);
    EXPECT_TRUE(pKnown->left);
    EXPECT_EQ(pKnown->record.m_ipAddr, "10.0.0.7");
    EXPECT_EQ(LeftAtText(pKnown->leftAt), "Left at 14:02:11");
    EXPECT_EQ(devices.LeftCount(), 1u);
    EXPECT_EQ(devices.Classify(Device(RECORD_HELLO, "urn:a", "10.0.0.7"), "14:03:00", &previous),
              LIVE_EVENT_HELLO);
    EXPECT_EQ(devices.LeftCount(), 0u);
}

// At most as many devices as the list holds are known; the events of further ones are told.
TEST(LiveDevices, Bounded) {
    CLiveDevices devices;
    std::string previous;
    for (size_t i = 0; i < kMaxListedDevices + 10; ++i) {
        const std::string endpoint = "urn:flood-" + std::to_string(i);
        EXPECT_EQ(
            devices.Classify(Device(RECORD_HELLO, endpoint.c_str(), "10.0.0.1"), "", &previous),
            LIVE_EVENT_HELLO);
    }
    EXPECT_EQ(devices.Size(), kMaxListedDevices);
}

TEST(LiveTexts, NamesAndNotices) {
    EXPECT_STREQ(LiveEventName(LIVE_EVENT_ANSWER), "answer");
    EXPECT_STREQ(LiveEventName(LIVE_EVENT_HELLO), "hello");
    EXPECT_STREQ(LiveEventName(LIVE_EVENT_BYE), "bye");
    EXPECT_STREQ(LiveEventName(LIVE_EVENT_MOVED), "moved");
    EXPECT_STREQ(LiveEventName(LIVE_EVENT_NONE), "");
    EXPECT_EQ(LiveStateText(LIVE_ON), "");
    EXPECT_EQ(LiveStateText(LIVE_OFF), "");
    EXPECT_NE(LiveStateText(LIVE_UNAVAILABLE).find("3702"), std::string::npos);
    const std::string clock = LiveClockText();
    ASSERT_EQ(clock.size(), 8u);
    EXPECT_EQ(clock[2], ':');
    EXPECT_EQ(clock[5], ':');
}

}  // namespace
