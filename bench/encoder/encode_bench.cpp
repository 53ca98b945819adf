// Benchmark driver: one whole encode through the engine (New, Initialize,
// Encode, Close), for timing side by side with the ffmpeg command.
//
//   encoder_bench FORMAT mono|stereo INPUT OUTPUT [COVER.png]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "internal/encoder/encoder.h"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: %s FORMAT mono|stereo INPUT OUTPUT [COVER.png]\n", argv[0]);
    return 2;
  }
  encoder::EncoderConfig config;
  config.Format = argv[1];
  config.Stereo = std::string(argv[2]) == "stereo";
  config.InputPath = argv[3];
  config.OutputPath = argv[4];
  config.Metadata = {"42", "Pilot", "Brenlow", "Brenlow", "2024-05", "https://example.org/show"};
  if (argc == 6) {
    std::ifstream in(argv[5], std::ios::binary);
    config.CoverArt.assign(std::istreambuf_iterator<char>(in), {});
  }

  auto enc = encoder::Encoder::New(std::move(config));
  if (!enc) {
    std::fprintf(stderr, "failed to create encoder: %s\n", enc.error().Message().c_str());
    return 1;
  }
  if (auto err = (*enc)->Initialize()) {
    std::fprintf(stderr, "failed to initialize encoder: %s\n", err.Message().c_str());
    return 1;
  }
  if (auto err = (*enc)->Encode(nullptr)) {
    std::fprintf(stderr, "encoding failed: %s\n", err.Message().c_str());
    return 1;
  }
  if (auto err = (*enc)->Commit()) {
    std::fprintf(stderr, "encoding failed: %s\n", err.Message().c_str());
    return 1;
  }
  (*enc)->Close();
  return 0;
}
