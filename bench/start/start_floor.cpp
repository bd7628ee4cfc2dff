// The floor of a start: reading the box file once and computing the CRC-32 of every byte, as the box
// does for each frame. Prints the milliseconds it took.
//
//   bench_start_floor FILE
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_start_floor FILE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> buffer(4 << 20);
    uLong crc = crc32(0, Z_NULL, 0);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        crc = crc32(crc, buffer.data(), uInt(n));
    ::close(fd);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", ms);
    return crc == 1 ? 3 : 0; // keeps the CRC from being optimised away
}
