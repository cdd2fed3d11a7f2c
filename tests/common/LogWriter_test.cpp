/*
 * Writes through the log writer to a temporary file and matches the whole file against one
 * pattern, covering the time prefix, appending and the closed state.
 */
#include "kxcommon/LogWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

TEST(LogWriter, PrefixesEveryLineWithLocalTimeAndAppends)
{
    char path[] = "/tmp/kxlogXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        // Earlier content shows whether open() appends or truncates.
        std::ofstream(path) << "earlier\n";
    }
    kxcommon::CLogWriter log;
    // This text would break the full match below if it reached the file.
    log.write("dropped while closed\n");
    ASSERT_TRUE(log.open(path));
    EXPECT_FALSE(log.open(path)) << "a second open while one is open is refused";
    log.write("dev(%s,%u) %s\n", "10.0.0.1", 5000u, "KXNetMsgLoginSuccess");
    log.close();

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::regex expected(
        R"(^earlier\n\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] dev\(10\.0\.0\.1,5000\) KXNetMsgLoginSuccess\n$)");
    EXPECT_TRUE(std::regex_match(text.str(), expected)) << text.str();
    ::unlink(path);
}
