// Navigation: grids with their cell queries and path search, networks of game objects with their links,
// and what the world code and the script natives call of them.
#pragma once

#include "navigation/CellClasses.h"
#include "navigation/Grid.h"
#include "navigation/GridPath.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "navigation/WorldNavigation.h"
