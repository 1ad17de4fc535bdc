/*
 * Starts a service process before each test and points an HTTP client at it, with shortcuts for
 * saving and fetching records. The client is made after start() succeeds, because it takes its
 * base address from the process.
 */
#pragma once

#include "cloud_client.h"
#include "cloud_process/cloud_process.h"

#include <gtest/gtest.h>

namespace vm::test {

// One fresh service per test, on a free port with its own data folder.
class CloudTest : public ::testing::Test {
protected:
    virtual QStringList serviceArgs() const { return {}; }

    void SetUp() override {
        cloud = std::make_unique<CloudProcess>(CloudProcess::Options{serviceArgs(), {}, 15000});
        // A failure here leaves SetUp with `http` still null; GoogleTest then skips the test body,
        // so no test uses it.
        ASSERT_TRUE(cloud->start()) << cloud->errorText().toStdString();
        http = std::make_unique<Http>(cloud->httpBase());
    }

    HttpReply save(const QByteArray& token, const QString& type, const QString& name, const QJsonObject& fields,
                   bool createOnly = false) {
        return http->post(createOnly ? "/v1/records/insert" : "/v1/records/save", saveBody(type, name, fields), token);
    }
    HttpReply fetch(const QByteArray& token, const QString& name) {
        return http->get("/v1/records/" + name, token);
    }
    static QJsonObject owner(const QString& id) { return {{"ownerId", typed("string", id)}}; }

    std::unique_ptr<CloudProcess> cloud;
    std::unique_ptr<Http> http;
};

} // namespace vm::test
