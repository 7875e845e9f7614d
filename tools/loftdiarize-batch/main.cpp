// loftdiarize-batch --input DIR --output DIR --segmentation MODEL --embedding MODEL
#include "loftdiarize-batch/BatchDiarization.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    std::string input, output;
    loftdiarize::batch::BatchModels models;
    // Arguments are read as option and value pairs. An unknown option is skipped along with its
    // value, a last option without a value is ignored, and a repeated option keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--input")
            input = argv[i + 1];
        else if (option == "--output")
            output = argv[i + 1];
        else if (option == "--segmentation")
            models.segmentationModel = argv[i + 1];
        else if (option == "--embedding")
            models.embeddingModel = argv[i + 1];
    }
    // All four options are required; exit code 2 marks a usage error, as opposed to 1 for a failed
    // run.
    if (input.empty() || output.empty() || models.segmentationModel.empty() || models.embeddingModel.empty()) {
        std::cerr << "usage: loftdiarize-batch --input DIR --output DIR --segmentation MODEL --embedding MODEL\n";
        return 2;
    }
    try {
        // Must come before the batch, since opening an output file does not create its folder; an
        // existing folder is left as it is.
        std::filesystem::create_directories(output);
        loftdiarize::batch::diarizeDirectory(input, output, models);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "loftdiarize-batch: " << e.what() << "\n";
        return 1;
    }
}
