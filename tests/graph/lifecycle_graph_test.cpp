#include "graph_test_kit.h"
namespace { testing::Environment* const environment = testing::AddGlobalTestEnvironment(new graphkit::GraphEnvironment); }
