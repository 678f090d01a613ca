// Throughput of the packet compression and of the receive framing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/console.h"
#include "core/globalstate.h"
#include "net/Network.h"
#include "net/compression.h"
#include "net/packetbuilder.h"
#include "net/rcvpkg.h"
#include "support/reference_compress.h"

namespace {

// Packet-like input: mostly small values and zero runs, some noise.
std::vector<uint8_t> SamplePacket(size_t length, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        // Of every 100 draws about 40 give a zero, 40 a value from 0 to 31 and 20 any byte: r =
        // 55, for example, gives a small value.
        uint32_t r = rng() % 100;
        bytes[i] = r < 40 ? 0 : r < 80 ? static_cast<uint8_t>(rng() % 32) : static_cast<uint8_t>(rng());
    }
    return bytes;
}

void BM_CompressPacket(benchmark::State& state) {
    const uint32_t length = static_cast<uint32_t>(state.range(0));
    // The reference benchmark below uses the same seed and lengths, so both compress identical
    // bytes and their ratios can be set side by side.
    std::vector<uint8_t> packet = SamplePacket(length, 7);
    memcpy(packetBuilder.build.Data(), packet.data(), length);
    uint64_t out = 0;
    for (auto _ : state) {
        // Put back to zero each time so that every round starts from the same point of slot 5's
        // output instead of adding to the last one.
        packetBuilder.written[5] = 0;
        uint32_t n = packetBuilder.CompressPacket(5, length);
        benchmark::DoNotOptimize(n);
        out += n;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
    // Bytes out for each byte in: below 1 the packet shrank, above 1 it grew.
    state.counters["ratio"] = static_cast<double>(out) / (static_cast<double>(state.iterations()) * length);
}
BENCHMARK(BM_CompressPacket)->Arg(16)->Arg(256)->Arg(4096)->Arg(30000);

void BM_CompressPacketReference(benchmark::State& state) {
    const uint32_t length = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> packet = SamplePacket(length, 7);
    std::vector<uint8_t> out(kSendBufferSize);
    uint64_t total = 0;
    for (auto _ : state) {
        uint32_t n = ReferenceCompress(packet.data(), length, out.data(), 0, kSendBufferSize - 16);
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat the bytes written to `out` as read, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
        total += n;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
    state.counters["ratio"] = static_cast<double>(total) / (static_cast<double>(state.iterations()) * length);
}
BENCHMARK(BM_CompressPacketReference)->Arg(16)->Arg(256)->Arg(4096)->Arg(30000);

// A stream of typical client packets read through a socket pair and framed.
void BM_ReceiveFraming(benchmark::State& state) {
    console.SetOutput(nullptr);
    cNetwork network;
    Network = &network;
    // The connection count goes back to zero so that the client admitted below gets slot 0, which
    // the rest of the function relies on.
    now = 0;
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL, 0) | O_NONBLOCK);
    network.AdmitClient(fds[0], 0x0100007F);
    const int32_t slot = 0;
    cRecvState& record = receiveRecords[slot];
    // The four seed bytes are sent and taken in by one Advance before timing, so the loop meets
    // nothing but packets.
    const uint8_t seed[4] = {1, 2, 3, 4};
    (void)!write(fds[1], seed, 4);
    record.Advance();
    firstpacket[0] = 0;

    std::vector<uint8_t> batch;
    int packets = 0;
    for (int i = 0; i < 48; ++i) {
        const uint8_t walk[7] = {0x02, 0x01, static_cast<uint8_t>(i), 0, 0, 0, 0};
        batch.insert(batch.end(), walk, walk + 7);
        std::vector<uint8_t> speech = SamplePacket(60, static_cast<uint32_t>(i));
        // Byte 0 is the packet's id and the next two its length, high byte first: 0 * 256 + 60 =
        // 60, which must match the size of the sample or the framing would lose its place.
        speech[0] = 0xAD;
        speech[1] = 0;
        speech[2] = 60;
        batch.insert(batch.end(), speech.begin(), speech.end());
        packets += 2;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        (void)!write(fds[1], batch.data(), batch.size());
        int done = 0;
        // The batch is 96 packets in 3,216 bytes. The limit of 384 steps turns a lost packet into
        // an error instead of an endless loop.
        for (int step = 0; step < packets * 4 && done < packets; ++step) {
            record.Advance();
            if (record.state == rstate::kPacketDone) {
                record.CopyPacketTo(buffer[0].Data());
                ++done;
            }
        }
        if (done != packets) state.SkipWithError("framing lost packets");
        bytes += static_cast<int64_t>(batch.size());
    }
    state.SetBytesProcessed(bytes);
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * packets,
                                                     benchmark::Counter::kIsRate);
    // CloseAll sees to the server's end; the peer's end belongs to this function. The global is
    // cleared because it points at a local object.
    network.CloseAll();
    close(fds[1]);
    Network = nullptr;
}
BENCHMARK(BM_ReceiveFraming);

}  // namespace
