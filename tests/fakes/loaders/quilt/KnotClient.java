package org.quiltmc.loader.impl.launch.knot;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

// Stands in for a loader's entry point: notes that it was the main class,
// then starts the fake game with the same arguments.
public class KnotClient {
  public static void main(String[] args) throws Exception {
    Files.write(Paths.get("fake-loader-entry.txt"), KnotClient.class.getName().getBytes(StandardCharsets.UTF_8));
    net.minecraft.client.main.Main.main(args);
  }
}
