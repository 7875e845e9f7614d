#pragma once

#include "engines/CloudState.h"
#include "models/Model.h"

// What the chat client needs of a language model of the catalogue.
ChatModel chatModelFor(const Model& model);
