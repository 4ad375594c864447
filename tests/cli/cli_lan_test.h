#pragma once

// The fixture of scoutcam-cli's virtual-LAN tests: the LAN up (the test skips where it cannot
// be had) and a folder of the test's own for the program's log and files, removed after it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "lan_fixture.h"

class CCliLanTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!m_lan.Up(&reason)) {
            GTEST_SKIP() << reason;
        }
        char pattern[] = "/tmp/scoutcam-cli-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_tmp = pattern;
    }
    void TearDown() override {
        if (!m_tmp.empty()) {
            std::system(("rm -rf " + m_tmp).c_str());
        }
    }

    CTestLan m_lan;
    std::string m_tmp;
};
