// The event server's JSON reader against RapidJSON's DOM parse on the same
// request lines, each parse followed by the same member look-ups; and the
// cost of building one guide-step event (beside RapidJSON's Writer writing the
// same members) and sending it to 0, 1, 8 and 32 loopback clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "../tests/support/wx_test_util.h"
#include "bench_home.h"
#include "core/app_services.h"
#include "core/vez_clock.h"
#include "mount/guide_step_info.h"
#include "server/event_messages.h"
#include "server/event_server.h"
#include "support/test_mount.h"
#include "server/json_reader.h"
#include "server/json_writer.h"

// Counts heap allocations made through operator new. (GCC sees the
// replaced operators' malloc and free and warns of a mismatch that is none.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> g_allocations{0};
void* operator new(size_t n) {
    g_allocations++;
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}

namespace {

// 1023 bytes of the smallest values: the most nodes a line can give.
std::string WorstCaseValues() {
    std::string s = "[";
    for (int i = 0; i < 510; i++) s += "1,";
    return s + "1]";
}

std::string WorstCaseEscapes() {
    const std::string head = R"({"method":"set_profile","params":[")";
    const std::string tail = R"("],"id":1})";
    std::string fill;
    while (fill.size() + 6 <= 1023 - head.size() - tail.size()) fill += "\\u00e9";
    fill.resize(1023 - head.size() - tail.size(), 'a');
    return head + fill + tail;
}

const std::vector<std::string>& Lines() {
    static const std::vector<std::string> lines = {
        R"({"method":"get_app_state","id":1})",
        R"({"method":"set_exposure","params":[2000],"id":42})",
        R"({"method":"guide","params":[{"pixels":1.5,"time":8,"timeout":40},false],"id":3})",
        R"({"method":"dither","params":{"amount":3.5,"raOnly":false,"settle":{"pixels":1.5,"time":8,"timeout":40}},"id":"d-17"})",
        WorstCaseValues(),
        WorstCaseEscapes(),
    };
    return lines;
}

const char* const kNames[] = {"get_app_state", "set_exposure",      "guide",
                              "dither",        "worst_1023_values", "worst_1023_escapes"};

void BM_Parse_Ours(benchmark::State& state) {
    const std::string& line = Lines()[state.range(0)];
    std::vector<char> buf(line.size() + 1);
    JsonReader reader;
    size_t found = 0;
    memcpy(buf.data(), line.c_str(), line.size() + 1);
    reader.ReadText(buf.data());  // warm the pool
    const long before = g_allocations.load();
    for (auto _ : state) {
        memcpy(buf.data(), line.c_str(), line.size() + 1);
        if (!reader.ReadText(buf.data())) {
            state.SkipWithError("parse failed");
            break;
        }
        const JsonNode* root = reader.RootNode();
        if (root->type == JSON_OBJECT) {
            found += root->Member("method") != nullptr;
            found += root->Member("params") != nullptr;
            found += root->Member("id") != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["allocs/parse"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) / state.iterations());
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_Parse_Ours)->DenseRange(0, 5);

// The look-ups a request needs: method, params, id.
size_t RapidJsonLookUps(const rapidjson::Document& d) {
    if (!d.IsObject()) return 0;
    return (d.FindMember("method") != d.MemberEnd()) + (d.FindMember("params") != d.MemberEnd()) +
           (d.FindMember("id") != d.MemberEnd());
}

// The second argument 1 parses in place, on a fresh copy each time as the
// server would have the line.
void BM_Parse_RapidJson(benchmark::State& state) {
    const std::string& line = Lines()[state.range(0)];
    const bool inSitu = state.range(1) != 0;
    std::vector<char> buf(line.size() + 1);
    size_t found = 0;
    for (auto _ : state) {
        rapidjson::Document d;
        if (inSitu) {
            memcpy(buf.data(), line.c_str(), line.size() + 1);
            d.ParseInsitu(buf.data());
        } else {
            d.Parse(line.c_str());
        }
        if (d.HasParseError()) {
            state.SkipWithError("parse failed");
            break;
        }
        found += RapidJsonLookUps(d);
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + (inSitu ? " in situ" : ""));
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_Parse_RapidJson)->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {0, 1}});

// Loopback clients whose bytes a thread of their own reads and throws away.
class Clients {
public:
    Clients(unsigned short port, int n) {
        for (int i = 0; i < n; i++) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(port);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) m_fds.push_back(fd);
            // One at a time: the listen backlog is short.
            for (int k = 0; k < 500 && gEventServer.ClientCount() < i + 1; k++) vez::test::PumpFor(1);
        }
        m_reader = std::thread([this] { Drain(); });
    }
    ~Clients() {
        m_stop = true;
        m_reader.join();
        for (int fd : m_fds) close(fd);
        for (int i = 0; i < 200 && gEventServer.ClientCount() > 0; i++) vez::test::PumpFor(1);
    }

private:
    void Drain() {
        std::vector<pollfd> p;
        for (int fd : m_fds) p.push_back({fd, POLLIN, 0});
        char buf[65536];
        while (!m_stop) {
            if (p.empty() || poll(p.data(), p.size(), 5) <= 0) continue;
            for (auto& e : p)
                if (e.revents & POLLIN) recv(e.fd, buf, sizeof buf, MSG_DONTWAIT);
        }
    }
    std::vector<int> m_fds;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
};

// A guide step of a telescope mount, as guiding sends one per frame.
class NamedMount : public vez::test::TestMount {
public:
    NamedMount() { m_Name = "Simulator"; }
};

struct ShapedStep {
    NamedMount mount;
    GuidePoint camera{0.123, -0.456}, raw{0.321, -0.654};
    GuideStepInfo Step(int frame) {
        return GuideStepInfo{&mount, frame, 123.456, camera, raw,           0.3,     -0.6,  150,  220,
                             false,  false, WEST,    NORTH,  wxPoint(0, 0), 12345.0, 45.67, 0.42, 0};
    }
};

void BM_GuideStepToClients(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The server runs for this benchmark only, so that it is stopped before
    // the toolkit shuts down.
    struct Running {
        Running() { started = !gEventServer.Start(20000 + static_cast<int>(getpid() % 8000)); }
        ~Running() {
            gEventServer.Stop();
            vez::test::PumpFor(2);
        }
        bool started;
    } running;
    if (!running.started) state.SkipWithError("event server did not start");
    Clients clients(gEventServer.Port(), n);
    if (gEventServer.ClientCount() != n) state.SkipWithError("clients did not connect");
    ShapedStep shaped;
    int frame = 0;
    for (auto _ : state) {
        gEventServer.EmitGuideStep(shaped.Step(frame++));
        // What a socket could not take waits for the event loop.
        if ((frame & 63) == 0 && gEventServer.QueuedBytes() > 0) {
            state.PauseTiming();
            vez::test::PumpUntil([] { return gEventServer.QueuedBytes() == 0; }, 2000);
            state.ResumeTiming();
        }
    }
    if (gEventServer.ClientCount() != n) state.SkipWithError("a client was dropped");
    if (n > 0) {
        state.counters["per_client"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}
BENCHMARK(BM_GuideStepToClients)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->UseRealTime();

// Building the line alone: straight as UTF-8 bytes, as the server does it, and
// through the toolkit's wide text and its UTF-8 conversion.
void BM_GuideStepBuild(benchmark::State& state) {
    ShapedStep shaped;
    int frame = 0;
    for (auto _ : state) benchmark::DoNotOptimize(GuideStepLine(shaped.Step(frame++)));
}
BENCHMARK(BM_GuideStepBuild);

// The yardstick: RapidJSON's Writer writing the same members with the same
// values (numbers with the same decimal places, the texts as UTF-8 taken
// once beforehand) into a StringBuffer, which is cleared and reused.
void BM_GuideStepRapidJsonWriter(benchmark::State& state) {
    ShapedStep shaped;
    const std::string host = wxGetHostName().utf8_string(), mount = shaped.mount.DeviceName().utf8_string();
    const std::string raDir = shaped.mount.DirectionWord(WEST).utf8_string();
    const std::string decDir = shaped.mount.DirectionWord(NORTH).utf8_string();
    rapidjson::StringBuffer buffer;
    int frame = 0;
    for (auto _ : state) {
        const GuideStepInfo step = shaped.Step(frame++);
        buffer.Clear();
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        const auto fixed = [&w](const char* name, double value, int places) {
            w.Key(name);
            w.SetMaxDecimalPlaces(places);
            w.Double(value);
        };
        w.StartObject();
        w.Key("Event");
        w.String("GuideStep");
        fixed("Timestamp", TheClock().Now().GetValue().ToDouble() / 1000.0, 3);
        w.Key("Host");
        w.String(host.c_str(), static_cast<rapidjson::SizeType>(host.size()));
        w.Key("Inst");
        w.Int(Services().InstanceNumber());
        w.Key("Frame");
        w.Int(step.frameNumber);
        fixed("Time", step.time, 3);
        w.Key("Mount");
        w.String(mount.c_str(), static_cast<rapidjson::SizeType>(mount.size()));
        fixed("dx", step.cameraOffset.X, 3);
        fixed("dy", step.cameraOffset.Y, 3);
        fixed("RADistanceRaw", step.mountOffset.X, 3);
        fixed("DECDistanceRaw", step.mountOffset.Y, 3);
        fixed("RADistanceGuide", step.guideDistanceRA, 3);
        fixed("DECDistanceGuide", step.guideDistanceDec, 3);
        w.Key("RADuration");
        w.Int(step.durationRA);
        w.Key("RADirection");
        w.String(raDir.c_str(), static_cast<rapidjson::SizeType>(raDir.size()));
        w.Key("DECDuration");
        w.Int(step.durationDec);
        w.Key("DECDirection");
        w.String(decDir.c_str(), static_cast<rapidjson::SizeType>(decDir.size()));
        fixed("StarMass", step.starMass, 0);
        fixed("SNR", step.starSNR, 2);
        fixed("AvgDist", step.avgDist, 2);
        w.EndObject();
        benchmark::DoNotOptimize(buffer.GetString());
    }
}
BENCHMARK(BM_GuideStepRapidJsonWriter);

void BM_GuideStepBuildWide(benchmark::State& state) {
    ShapedStep shaped;
    int frame = 0;
    for (auto _ : state) {
        JsonObjectText msg = GuideStepMessage(shaped.Step(frame++));
        benchmark::DoNotOptimize(msg.Text().utf8_str());
    }
}
BENCHMARK(BM_GuideStepBuildWide);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInTempHome(argc, argv);
}
