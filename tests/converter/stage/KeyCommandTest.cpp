// The keys c/C and d/D read what follows them from a pseudo-terminal: the
// filter command handed to the frame coding, its parse errors, the debug
// values set on every codec context, and no hang at the end of input.
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ConverterTestSupport.h"
#include "records/ConverterState.h"
#include "transcode/FrameCoding.h"
#include "transcode/KeyCommands.h"

namespace {

// Every coding step succeeds and does nothing, except SendFilterCommand. That method keeps each
// command it is given, so a test can read exactly what RunKeyCommand parsed from the typed line.
class RecordingCoding final : public qbconv::FrameCoding {
public:
    std::vector<qbconv::FilterCommand> commands;
    int SetUpEncoder(qbconv::ConverterState&, qbconv::TranscodeLists&,
                     qbconv::OutputStreamEntry&) override {
        return 0;
    }
    int OpenDecoder(qbconv::ConverterState&, qbconv::TranscodeLists&,
                    qbconv::InputStreamEntry&) override {
        return 0;
    }
    int DecodePacket(qbconv::ConverterState&, qbconv::TranscodeLists&, qbconv::InputStreamEntry&,
                     const AVPacket*) override {
        return 0;
    }
    int DrainEncoders(qbconv::ConverterState&, qbconv::TranscodeLists&) override { return 0; }
    void Close(qbconv::ConverterState&, qbconv::TranscodeLists&) override {}
    void SendFilterCommand(qbconv::ConverterState&, qbconv::TranscodeLists&,
                           const qbconv::FilterCommand& cmd, FILE*) override {
        commands.push_back(cmd);
    }
};

class KeyCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The test writes to the master side as if typing, and RunKeyCommand reads the slave side.
        ASSERT_EQ(openpty(&m_master, &m_slave, nullptr, nullptr, nullptr), 0);
        termios t{};
        tcgetattr(m_slave, &t);
        t.c_lflag &= ~ECHO;  // canonical lines, no echo back to the master
        tcsetattr(m_slave, TCSANOW, &t);
        // The log level is saved because the d key raises it to AV_LOG_DEBUG. TearDown restores it
        // so later tests keep their level.
        m_level = av_log_get_level();
        // A temporary file collects what RunKeyCommand writes to its error stream. ErrText reads
        // it back.
        m_err = std::tmpfile();
        // One input with a decoder context and two outputs with encoder contexts, so the d and D
        // keys can be checked on every codec context.
        auto in = std::make_unique<qbconv::InputStreamEntry>();
        in->decoder_context.reset(avcodec_alloc_context3(nullptr));
        m_lists.input_streams.push_back(std::move(in));
        for (int i = 0; i < 2; i++) {
            auto out = std::make_unique<qbconv::OutputStreamEntry>();
            out->encoder_context.reset(avcodec_alloc_context3(nullptr));
            m_lists.output_streams.push_back(std::move(out));
        }
    }
    void TearDown() override {
        av_log_set_level(m_level);
        // EndOfInputEndsTheCommandLine closes the master itself and sets m_master to -1, so it is
        // not closed twice.
        if (m_master >= 0) close(m_master);
        close(m_slave);
        std::fclose(m_err);
    }
    void Type(const std::string& text) {
        ASSERT_EQ(write(m_master, text.data(), text.size()), (ssize_t)text.size());
    }
    // The line typed earlier on the master is waiting on m_slave, and this is where the key's
    // reader finds it.
    void Key(int key) { qbconv::RunKeyCommand(m_conv, m_lists, m_coding, m_slave, key, m_err); }
    std::string ErrText() {
        std::fflush(m_err);
        // Reads from the start each time, so the text holds everything written since SetUp, not
        // only the last key's output.
        std::rewind(m_err);
        std::string s;
        int c;
        while ((c = std::fgetc(m_err)) != EOF) s.push_back(static_cast<char>(c));
        return s;
    }
    int Debug(size_t output) { return m_lists.output_streams[output]->encoder_context->debug; }

    int m_master = -1, m_slave = -1, m_level = 0;
    FILE* m_err = nullptr;
    qbconv::ConverterState m_conv;
    qbconv::TranscodeLists m_lists;
    RecordingCoding m_coding;
};

TEST_F(KeyCommands, CommandLinesGoToTheFilterGraphs) {
    struct Case {
        int key;
        std::string typed;
        qbconv::FilterCommand expected;
    } cases[] = {
        {'c', "scale -1 w 320\n", {"scale", -1.0, "w", "320", false}},
        {'C', "all 2.5 enable\n", {"all", 2.5, "enable", "", true}},
        {'c', "drawtext 0 reinit text=a b\r", {"drawtext", 0.0, "reinit", "text=a b", false}},
    };
    // C sets allFilters and c does not. A carriage return ends a line like a newline. Everything
    // after the third word stays one argument, spaces included, as "text=a b" shows.
    for (const Case& c : cases) {
        m_coding.commands.clear();
        Type(c.typed);
        Key(c.key);
        ASSERT_EQ(m_coding.commands.size(), 1u) << c.typed;
        const qbconv::FilterCommand& got = m_coding.commands[0];
        EXPECT_EQ(got.target, c.expected.target);
        EXPECT_DOUBLE_EQ(got.time, c.expected.time);
        EXPECT_EQ(got.command, c.expected.command);
        EXPECT_EQ(got.argument, c.expected.argument);
        EXPECT_EQ(got.allFilters, c.expected.allFilters);
    }
}

// Two words are too few for target, time and command. No command is sent, and the parse error is
// logged at error level.
TEST_F(KeyCommands, ShortCommandIsAParseError) {
    convtest::LogCapture log;
    Type("scale 1\n");
    Key('c');
    EXPECT_TRUE(m_coding.commands.empty());
    EXPECT_EQ(
        log.LevelOf(
            "Parse error, at least 3 arguments were expected, only 2 given in string 'scale 1'\n"),
        AV_LOG_ERROR)
        << log.All();
}

TEST_F(KeyCommands, EndOfInputEndsTheCommandLine) {
    convtest::LogCapture log;
    Type("scale 1 w");  // no line end, then the terminal goes away
    // With the master closed, a read on the slave sees end of input, so the key returns instead of
    // waiting for a line end. The partial line still yields no command.
    close(m_master);
    m_master = -1;
    Key('c');
    EXPECT_TRUE(m_coding.commands.empty());
    EXPECT_TRUE(log.HasPart("Parse error, at least 3 arguments were expected")) << log.All();
}

TEST_F(KeyCommands, DebugValueTypedOrCycled) {
    Type("7\n");
    Key('d');
    EXPECT_EQ(Debug(0), 7);
    EXPECT_EQ(Debug(1), 7);
    EXPECT_EQ(m_lists.input_streams[0]->decoder_context->debug, 7);
    EXPECT_EQ(av_log_get_level(), AV_LOG_DEBUG);
    // A value that is not a number logs a parse error, and the debug value becomes 0.
    Type("abc\n");
    Key('d');
    EXPECT_EQ(Debug(0), 0);
    // The error stream accumulates across both keys: "debug=7" from the first, then the error and
    // "debug=0" from the second.
    EXPECT_EQ(ErrText(), "debug=7\nerror parsing debug value\ndebug=0\n");

    // D: the first input's flags shifted once, past the bits 64, 8192 and 16384.
    m_lists.input_streams[0]->decoder_context->debug = 32;
    // 32 shifted once is 64. That bit is skipped, so 128 is set on every context. In the same way,
    // 4096 gives 8192 and then 16384, both skipped, so the result is 32768. 0 starts the cycle at
    // 1.
    Key('D');
    EXPECT_EQ(Debug(1), 128);
    EXPECT_EQ(qbconv::NextDebugValue(0), 1);
    EXPECT_EQ(qbconv::NextDebugValue(4096), 32768);
    EXPECT_EQ(qbconv::NextDebugValue(1), 2);
}

// q and s read no line, so "x\n" is still waiting when ReadKeyLine is called afterwards, and
// nothing was written to the error stream.
TEST_F(KeyCommands, OtherKeysReadNothing) {
    Type("x\n");
    Key('q');
    Key('s');
    std::string line;
    // ReadKeyLine returns the character that ended the line and leaves it out of the text.
    EXPECT_EQ(qbconv::ReadKeyLine(m_slave, line, nullptr), '\n');
    EXPECT_EQ(line, "x");
    EXPECT_EQ(ErrText(), "");
}

}  // namespace
