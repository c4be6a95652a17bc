#include "harness.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using harness::LINE;

void stdoutFrom(const char *path, int flags)
{
	const int fd = open(path, flags);
	dup2(fd, STDOUT_FILENO);
	close(fd);
}

struct FailedWrite {
	const char *name;
	std::function<void()> setup;
	std::string err; // expected on standard error
};

void PrintTo(const FailedWrite &param, std::ostream *os)
{
	*os << param.name;
}

class WriteFailure : public testing::TestWithParam<FailedWrite> {};

// A line that did not get out must not look like success.
TEST_P(WriteFailure, ExitsOneWithOneLineOnStandardError)
{
	const harness::Result result = harness::run({.setup = GetParam().setup});
	EXPECT_TRUE(result.exitedWith(1)) << "status " << result.status;
	EXPECT_EQ(result.err, GetParam().err);
	EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
	Stdout, WriteFailure,
	testing::Values(
		FailedWrite{"closed", [] { close(STDOUT_FILENO); }, harness::writeError(EBADF)},
		FailedWrite{"device_full", [] { stdoutFrom("/dev/full", O_WRONLY); }, harness::writeError(ENOSPC)},
		FailedWrite{"read_only", [] { stdoutFrom("/dev/null", O_RDONLY); }, harness::writeError(EBADF)},
		// The status alone must tell when standard error cannot.
		FailedWrite{"closed_with_stderr_closed",
	                    [] {
				    close(STDOUT_FILENO);
				    close(STDERR_FILENO);
			    },
	                    ""}),
	harness::CaseName());

TEST(WriteFailure, FileSizeLimitKeepsTheFirstBytesAndTriesTheRest)
{
	constexpr rlim_t cap = 100;
	const harness::Result result = harness::run({.setup =
	                                                 [] {
								 signal(SIGXFSZ, SIG_IGN);
								 const rlimit limit{cap, cap};
								 setrlimit(RLIMIT_FSIZE, &limit);
							 },
	                                             .trace = true});
	EXPECT_TRUE(result.exitedWith(1)) << "status " << result.status;
	EXPECT_EQ(result.out, LINE.substr(0, cap));
	EXPECT_EQ(result.err, harness::writeError(EFBIG));

	const auto writes = result.writesTo(STDOUT_FILENO);
	ASSERT_EQ(writes.size(), 2U);
	EXPECT_EQ(writes[0].result, static_cast<long>(cap));
	EXPECT_EQ(writes[1].buf, writes[0].buf + cap);
	EXPECT_EQ(writes[1].count, LINE.size() - cap);
	EXPECT_EQ(writes[1].result, -EFBIG);
}

struct PipeSignalState {
	const char *name;
	bool ignored;
	bool blocked;
};

void PrintTo(const PipeSignalState &param, std::ostream *os)
{
	*os << param.name;
}

class BrokenPipe : public testing::TestWithParam<PipeSignalState> {};

// Whatever SIGPIPE state it inherits, the program dies of the broken pipe, as `yes | head` expects.
TEST_P(BrokenPipe, EndsTheRunBySigpipe)
{
	int ends[2];
	ASSERT_EQ(pipe(ends), 0);
	const int writeEnd = ends[1];
	close(ends[0]);
	const PipeSignalState state = GetParam();
	const harness::Result result = harness::run({.setup = [=] {
		dup2(writeEnd, STDOUT_FILENO);
		if (state.ignored)
			signal(SIGPIPE, SIG_IGN);
		if (state.blocked) {
			sigset_t pipeOnly;
			sigemptyset(&pipeOnly);
			sigaddset(&pipeOnly, SIGPIPE);
			sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
		}
	}});
	close(writeEnd);
	EXPECT_TRUE(result.killedBy(SIGPIPE)) << "status " << result.status;
	EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(SigpipeInherited, BrokenPipe,
                         testing::Values(PipeSignalState{"default", false, false},
                                         PipeSignalState{"ignored", true, false},
                                         PipeSignalState{"blocked", false, true},
                                         PipeSignalState{"ignored_and_blocked", true, true}),
                         harness::CaseName());

} // namespace
