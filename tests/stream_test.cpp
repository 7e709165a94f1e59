/*
 * Drives the stream layer through a table of fake callbacks that record each call in a Calls
 * record, then through the file and memory callback tables. Each fake finds its record twice: once
 * through the context argument and once through the global table_calls. A mismatch between the two
 * shows that some other context was passed. fakes must run before a test's first stream call,
 * since it zeroes the record and points table_calls at it. The fakes answer with distinct fixed
 * values (3, 7, 1234), so the tests can see each result come back unchanged.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module/file_stream.h"
#include "module/stream.h"
#include "module/memory_stream.h"

namespace {

// Callbacks that record what reached them and answer with fixed values; their context is
// the record.
struct Calls {
    int open, close, read, seek, tell;
    int32_t last_count, last_offset;
    int8_t last_origin;
    // Set by calls_of, never cleared; only fakes resets it along with the whole record.
    bool other_context;   // a callback got a context other than its table's
};
// Only its address is used: fake_open hands it out as the host file, and the other fakes check
// that they get it back.
int host_token;

// Counts go to the record the context names; the expected record only ever receives the mismatch
// flag.
Calls& calls_of(void* context, Calls* expected) {
    auto* c = static_cast<Calls*>(context);
    if (c != expected) expected->other_context = true;
    return *c;
}

Calls* table_calls;   // the record the table under test was made with
void* fake_open(void* context, const char* name) {
    ++calls_of(context, table_calls).open;
    // Only the name "there" opens; any other name yields null, which is how the host reports a
    // failed open.
    return std::string(name) == "there" ? &host_token : nullptr;
}
int fake_close(void* context, void* f) {
    ++calls_of(context, table_calls).close;
    EXPECT_EQ(f, &host_token);
    return -5;
}
int32_t fake_read(void* context, void* buffer, int32_t count, void* f) {
    Calls& c = calls_of(context, table_calls);
    ++c.read;
    EXPECT_EQ(f, &host_token);
    c.last_count = count;
    // Writes just the first byte whatever count says, so every caller needs a buffer of at least
    // one byte.
    static_cast<uint8_t*>(buffer)[0] = 0xAB;
    return 3;
}
int fake_seek(void* context, void* f, int32_t offset, int8_t origin) {
    Calls& c = calls_of(context, table_calls);
    ++c.seek;
    EXPECT_EQ(f, &host_token);
    c.last_offset = offset;
    c.last_origin = origin;
    return 7;
}
int32_t fake_tell(void* context, void* f) {
    ++calls_of(context, table_calls).tell;
    EXPECT_EQ(f, &host_token);
    return 1234;
}

StreamCallbacks fakes(Calls& calls) {
    calls = Calls{};
    table_calls = &calls;
    // The last entry, open_failure, stays null, and the incomplete-table test still expects this
    // table to count as complete.
    return StreamCallbacks{&calls, fake_open, fake_close, fake_read, fake_seek, fake_tell, nullptr};
}

TEST(Stream, OperationsPassThroughToTheCallbacksWithTheirContext) {
    Calls calls;
    StreamHandle* s = stream_open(fakes(calls), "there");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->host_file, &host_token);
    uint8_t byte = 0;
    // Asks for 9 bytes and expects the fake's 3 back, not the requested count.
    EXPECT_EQ(stream_read(&byte, 9, s), 3);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(calls.last_count, 9);
    EXPECT_EQ(stream_seek(s, -4, stream_seek_cur), 7);
    EXPECT_EQ(calls.last_offset, -4);
    EXPECT_EQ(calls.last_origin, stream_seek_cur);
    EXPECT_EQ(stream_tell(s), 1234);
    stream_close(s);
    EXPECT_EQ(calls.close, 1);
    EXPECT_FALSE(calls.other_context);
}

TEST(Stream, AnIncompleteTableOpensNothing) {
    Calls calls;
    const StreamCallbacks full = fakes(calls);
    // Each copy lacks exactly one of the five callbacks that open, close, read, seek and tell
    // need.
    StreamCallbacks tables[5] = {full, full, full, full, full};
    tables[0].open = nullptr;
    tables[1].close = nullptr;
    tables[2].read = nullptr;
    tables[3].seek = nullptr;
    tables[4].tell = nullptr;
    EXPECT_TRUE(stream_callbacks_complete(full));
    for (const StreamCallbacks& t : tables) {
        EXPECT_FALSE(stream_callbacks_complete(t));
        EXPECT_EQ(stream_open(t, "there"), nullptr);
    }
    // No open ran, so the table is checked before the host's open is tried.
    EXPECT_EQ(calls.open, 0);
}

TEST(Stream, NullStreamYieldsZeroAndCallsNothing) {
    Calls calls;
    fakes(calls);
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(stream_read(buffer, 4, nullptr), 0);
    // The buffer keeps its first byte, so nothing wrote into it.
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(stream_seek(nullptr, 10, stream_seek_set), 0);
    EXPECT_EQ(stream_tell(nullptr), 0);
    stream_close(nullptr);
    EXPECT_EQ(calls.read + calls.seek + calls.tell + calls.close, 0);
}

TEST(Stream, FailedOpenCallsNothingElseAndGivesTheHostsReasonIfAny) {
    Calls calls;
    StreamCallbacks table = fakes(calls);
    EXPECT_EQ(stream_open(table, "missing"), nullptr);
    EXPECT_EQ(calls.open, 1);
    EXPECT_EQ(calls.read + calls.seek + calls.tell + calls.close, 0);
    // With no open_failure callback the reason is the empty string.
    EXPECT_STREQ(stream_open_failure(table), "");
    // A lambda without captures converts to the plain function pointer the table holds; its answer
    // proves that the table's context reaches it.
    table.open_failure = [](void* context) -> const char* {
        return context == table_calls ? "the host's words" : "another context";
    };
    EXPECT_STREQ(stream_open_failure(table), "the host's words");
}

TEST(FileStream, ReadsSeeksAndTellsAFile) {
    std::string path = ::testing::TempDir() + "file_stream_test.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("0123456789", 1, 10, f);
    std::fclose(f);

    FileStreamHost host{};
    const StreamCallbacks files = file_stream_callbacks(host);
    EXPECT_EQ(stream_open(files, (path + ".missing").c_str()), nullptr);
    // The reason for a missing file is the C library's text for that error.
    EXPECT_STREQ(stream_open_failure(files), "No such file or directory");
    StreamHandle* s = stream_open(files, path.c_str());
    // A successful open clears the reason left behind by the failed one.
    EXPECT_STREQ(stream_open_failure(files), "");
    ASSERT_NE(s, nullptr);
    char buf[8] = {};
    EXPECT_EQ(stream_read(buf, 3, s), 3);
    EXPECT_EQ(std::string(buf, 3), "012");
    EXPECT_EQ(stream_seek(s, 2, stream_seek_cur), 0);
    // Reading 3 bytes leaves position 3, and 2 more from the current position give 5.
    EXPECT_EQ(stream_tell(s), 5);
    EXPECT_EQ(stream_seek(s, 8, stream_seek_set), 0);
    // From position 8 in 10 bytes only 2 remain.
    EXPECT_EQ(stream_read(buf, 8, s), 2);   // short read at the end
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(stream_read(buf, -1, s), 0);
    // From position 10, an offset of -20 would land at -10, so the seek returns nonzero.
    EXPECT_NE(stream_seek(s, -20, stream_seek_cur), 0);   // before the start: refused
    stream_close(s);
    std::remove(path.c_str());
}

TEST(MemoryStream, BehavesLikeAFile) {
    const uint8_t bytes[] = {'a', 'b', 'c', 'd'};
    MemoryCursor start{bytes, 4, 0};
    StreamHandle* s = stream_open(memory_stream_callbacks(start), "any name");
    ASSERT_NE(s, nullptr);
    char buf[8] = {};
    EXPECT_EQ(stream_read(buf, 8, s), 4);
    EXPECT_EQ(stream_read(buf, 8, s), 0);
    // From position 4, an offset of -5 would reach -1; the refusal leaves the position at 4, as
    // the next tell shows.
    EXPECT_NE(stream_seek(s, -5, stream_seek_cur), 0);
    EXPECT_EQ(stream_tell(s), 4);
    EXPECT_EQ(stream_seek(s, 100, stream_seek_set), 0);   // past the end: allowed, reads nothing
    EXPECT_EQ(stream_read(buf, 1, s), 0);
    EXPECT_EQ(stream_seek(s, 1, stream_seek_set), 0);
    EXPECT_EQ(stream_read(buf, 2, s), 2);
    EXPECT_EQ(std::string(buf, 2), "bc");
    stream_close(s);
    EXPECT_EQ(start.position, 0);   // each open reads from a copy
}

}  // namespace
