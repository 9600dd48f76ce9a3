#pragma once

// A scripted chat-completions server on loopback. It has a thread and a loop of its own, so it answers
// whatever the test's thread is doing, and every member may be called from any thread.
//
//     ModelServer model{calls("read", {{"path", "a.txt"}}), says("Hecho")};
//     providers.register_provider(model.provider());
//     ...
//     EXPECT_EQ(model.requests().at(1).body["messages"].back()["role"], "tool");

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "net/http.h"
#include "providers/openai_provider.h"
#include "tests/support/model_reply.h"

namespace orva::test {

struct ModelRequest {
    std::string path;
    Headers headers;
    Json body;
};

class ModelServer {
public:
    /// Listens before it returns. Each request takes the next reply of the script.
    ModelServer(std::initializer_list<ModelReply> script = {});
    ~ModelServer();

    /// Adds to the end of the script.
    void script(std::initializer_list<ModelReply> replies);

    /// What requests get once the script is used up; until this is called, status 400.
    void otherwise(ModelReply reply);
    /// `choose` runs on the server's thread.
    void otherwise(std::function<ModelReply(const ModelRequest&)> choose);

    /// Lets one reply past its `hold`: one that waits there now, else the next to get there.
    void release();

    /// "http://127.0.0.1:<port>/v1"
    std::string base_url() const;

    /// Settings for a client of this server that hardly waits between its attempts.
    OpenAiSettings settings(std::string name = "scripted") const;
    std::shared_ptr<OpenAiProvider> provider(std::string name = "scripted") const;

    /// In the order of their arrival.
    std::vector<ModelRequest> requests() const;
    std::size_t request_count() const;

    /// The replies that have neither been played to their end nor been left by their client.
    std::size_t open_replies() const;

private:
    class Stage;
    std::unique_ptr<Stage> stage_;
};

}  // namespace orva::test
