/*
 * Keeps one image for the whole program, built on the first call and shared by reference.
 */
#include "movies/MovieImage.h"

namespace Engine::Movies {

MovieImage& CurrentMovieImage() {
    static MovieImage image;
    return image;
}

} // namespace Engine::Movies
