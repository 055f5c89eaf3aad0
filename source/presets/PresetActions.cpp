#include "PresetActions.h"
