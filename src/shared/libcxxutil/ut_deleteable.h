// DeleteAble: derive from it to have an object deleted at process exit.
#pragma once

class DeleteAble {
public:
    virtual ~DeleteAble() = default;

    // Takes over `object` for good: nobody else may delete it. Handing it over twice is harmless.
    static void deleteAtExit(DeleteAble* object);
};
