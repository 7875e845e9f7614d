// Appends one second of a known signal to <folder>/output.wav over and over through the
// recording folder's writer, until killed (or after a bounded number of appends).
#include "audio/RecordingFolder.h"
#include "audio/SampleStore.h"

#include <QString>
#include <cstdio>
#include <vector>

float knownSample(size_t i)
{
    return float(int(i % 2000) - 1000) / 1024.0f;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    RecordingFolder folder;
    folder.setPath(QString::fromLocal8Bit(argv[1]));
    SampleStore store;
    std::vector<float> second(16000);
    size_t at = 0;
    for (int n = 0; n < 4000; ++n) {
        for (float& v : second)
            v = knownSample(at++);
        store.append(second.data(), second.size());
        folder.appendWavFile(store.read(), std::nullopt);
        folder.waitForWrites();
        if (n == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    return 0;
}
